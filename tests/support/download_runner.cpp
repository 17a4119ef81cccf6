// Test-only: downloads one media file as the relay would, so that a test can
// watch the process from outside (its peak memory, for one).
// Usage: download_runner ADDRESS CACHE_PATH
// Prints the local path and exits 0; prints the failure on stderr and exits 1.
#include <cstdio>
#include <string>

#include "quillpost/error.hpp"
#include "quillpost/relay/media_download.hpp"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: download_runner ADDRESS CACHE_PATH\n", stderr);
    return 2;
  }
  try {
    auto path = quillpost::download_media(argv[1], argv[2]);
    if (!path) {
      std::fprintf(stderr, "%s\n", quillpost::display_text(*path.error()).c_str());
      return 1;
    }
    std::printf("%s\n", path->c_str());
    return 0;
  } catch (const quillpost::FatalError& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return quillpost::fatal_exit_status;
  }
}
