// What the entry files call in the kernels' shared library: every other
// symbol is hidden, and the library's export map (cmake/library_exports.map)
// keeps only these of what is visible (the standard library's template
// instances are, too). Linked statically, the entry file's own map hides them.
#pragma once

#if defined(__GNUC__)
#define KERNELS_EXPORT __attribute__((visibility("default")))
#else
#define KERNELS_EXPORT
#endif
