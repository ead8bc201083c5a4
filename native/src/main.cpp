#include <malloc.h>

#include "app.h"

int main(int argc, char** argv) {
  // A fixed threshold: glibc's own rises to the largest block it has unmapped (an import's
  // buffers of megabytes), and blocks below it then stay on the threads' heaps for good.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  mv::run(argc, argv);
}
