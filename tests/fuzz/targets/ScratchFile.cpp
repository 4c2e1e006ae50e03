/*
 * Gives the fuzz targets their files, either in a `MemoryDisk` or, when CHISLOVIK_FUZZ_ON_DISK is
 * set, in a temporary folder that becomes the current one. `setUpFiles` makes the choice and has
 * to run first: until then `memory` is null and names lead to the process's current folder.
 */
#include "ScratchFile.h"

#include "Reference.h"
#include "tests/records/MemoryDisk.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The files in memory; none when they are on disk.
std::unique_ptr<fixture::MemoryDisk> memory;

void enterScratchFolder() {
    std::string folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    folder += "/chislovik-fuzz-XXXXXX";
    // `mkdtemp` writes the chosen name over the X's in `folder`, so the path is valid only after
    // this call.
    if (mkdtemp(folder.data()) == nullptr || chdir(folder.c_str()) != 0) {
        std::perror("scratch folder");
        std::abort();
    }
    // The folder goes when the process ends, whatever files are left in it.
    static const std::string path = folder;
    // `atexit` takes a plain function, so the path is static. It is built before the handler is
    // registered and is therefore destroyed after it has run.
    std::atexit([] {
        for (const char* name : {"Chidata.vll", "Chidata.dak", "lines.txt"})
            unlink((path + '/' + name).c_str());
        rmdir(path.c_str());
    });
}

} // namespace

void setUpFiles() {
    if (std::getenv("CHISLOVIK_FUZZ_ON_DISK"))
        enterScratchFolder();
    else
        memory = std::make_unique<fixture::MemoryDisk>();
}

void writeFile(const char* name, std::string_view bytes) {
    if (memory) {
        // The disk is reset to this one file, whereas on disk the other files stay.
        memory->reset({{name, std::string(bytes)}});
        return;
    }
    const int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // A short write counts as a failure too.
    const bool written =
        fd >= 0 && write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    if (fd < 0 || close(fd) != 0 || !written) {
        std::perror(name);
        std::abort();
    }
}

// A missing file reads as empty, so `fileExists` is needed to tell the two apart.
std::string readFile(const char* name) {
    if (memory) {
        const std::string* bytes = memory->find(name);
        return bytes ? *bytes : std::string();
    }
    std::string bytes;
    const int fd = open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return bytes;
    char chunk[4096];
    ssize_t count;
    while ((count = read(fd, chunk, sizeof chunk)) > 0)
        bytes.append(chunk, count);
    close(fd);
    return bytes;
}

bool fileExists(const char* name) {
    if (memory)
        return memory->find(name) != nullptr;
    struct stat status {};
    // A link counts as existing even when its target does not.
    return lstat(name, &status) == 0;
}

std::string_view bytesOf(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

QString decoded(std::string_view bytes) {
    QString text;
    text.reserve(bytes.size());
    // One character per byte, so positions agree with the raw bytes. The unused byte 0x98 becomes
    // U+FFFD.
    for (const char byte : bytes)
        text += QChar(reference::windows1251(static_cast<unsigned char>(byte)).value_or(u'\uFFFD'));
    return text;
}

void mismatch(const char* what, const QString& got, const QString& expected) {
    std::fprintf(stderr, "%s differs\n  got:      \"%s\"\n  expected: \"%s\"\n", what,
                 got.toUtf8().constData(), expected.toUtf8().constData());
    // The abort is what makes the fuzzer report the current input as a failure.
    std::abort();
}
