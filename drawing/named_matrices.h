// Matrices a host makes by name (kohost's `matrix` commands, the Pd library's
// [ko.matrix]), and the grey images they load.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kodrawing {

// A name that already holds a host-made matrix is replaced; a name that holds anything
// else is refused.
bool matrix_create(const std::string& name, const std::string& type, std::int64_t planes,
                   const std::vector<std::int64_t>& dims, std::string* why);
// Every cell (fill) or one cell (set, one index per dimension) takes the values, one per
// plane; a single value goes to every plane. Values are clamped to the cell type.
bool matrix_fill(const std::string& name, const std::vector<double>& values, std::string* why);
bool matrix_set(const std::string& name, const std::vector<std::int64_t>& index, const std::vector<double>& values,
                std::string* why);
// A PNG or PGM image as a 1-plane char matrix of grey values, width x height, row 0 the top.
bool matrix_load(const std::string& name, const std::string& path, std::string* why);
// The cells of a host-made 1-plane char matrix of width x height under the name, packed
// rows from the top, for a host to write a grey image into; a matrix of another shape under
// the name is replaced, one of this shape kept (a picture a frame costs no allocation).
// Null, with the reason, when the name belongs to something else or memory runs out.
std::uint8_t* grey_matrix(const std::string& name, int width, int height, std::string* why);
// Frees the host-made matrix under the name; false when there is none.
bool matrix_release(const std::string& name);

struct GreyImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // rows from the top
};
bool read_grey_image(const std::string& path, GreyImage& out, std::string* why);

}  // namespace kodrawing
