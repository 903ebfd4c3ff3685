// A shared library in a plug-in folder that is no plug-in: it has no main.
extern "C" __attribute__((visibility("default"))) int ko_nomain_marker() { return 1; }
