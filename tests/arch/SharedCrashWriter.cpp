// Child of SharedCrashTest: continues the document's generations, writing each
// one through the shared value and waiting for it to reach the disk, until killed.
// Writes a byte to its standard output after each generation is on disk.
#include <unistd.h>

#include <cstdio>

#include "arch/CrashDocument.h"
#include "arch/Shared.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <document>\n", argv[0]);
        return 2;
    }
    auto document = dictova::Shared<std::uint64_t>::fileStorage(
        argv[1], 0, dictova::archtest::crashDocumentCodec());
    for (;;) {
        document.withLock([](std::uint64_t& generation) { ++generation; });
        dictova::flushSharedWrites();
        if (::write(STDOUT_FILENO, ".", 1) != 1) {
            return 1;
        }
    }
}
