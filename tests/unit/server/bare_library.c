/* A shared library that exports none of a client library's functions: what a slot
 * holds when it names a file that is a library, but not the one expected (a wrong
 * path, a library of another product). The binding layer loads it and every wrapper
 * gives its fixed result. */
__attribute__((visibility("default"))) int bare_library_marker(void) { return 7; }
