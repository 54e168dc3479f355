/*
 * Tests FileHasher's sampled, whole-file and byte-for-byte digests, its grouping of files by
 * identical content, its errors, its cancellation and its size/date lookup, all against files
 * written into a ScratchFolder. Expected digests come from the sha helper applied to the bytes
 * each test wrote, so every check compares the hasher with a direct hash of the same content. Most
 * tests run a default hasher next to one with a small buffer, so a result that held only when a
 * read fits the buffer would fail. The permit test also checks that ReadPermitHandBack's pending()
 * pointer is cleared once a permit goes back or its scope ends.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <stop_token>

#include "FileHasher.h"
#include "PipelineFixtures.h"

using namespace dorvane;
using namespace dorvane::testing;

namespace {

// Byte i is seed + 7*i + i/251, wrapped to char; without the i/251 term, byte i and byte i+256
// would be equal, so a misplaced read could still match.
std::string pattern(std::size_t size, char seed) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(seed + i * 7 + i / 251);
    return bytes;
}

// Hashers with the default buffer and with a small one, so that samples and
// chunks are also read in many pieces.
const FileHasher kHashers[] = {FileHasher(), FileHasher(4099)};
// A 5-byte buffer is smaller than the 8-byte samples below, so each sample takes several reads.
const FileHasher kTinyBufferHashers[] = {FileHasher(), FileHasher(5)};

}  // namespace

// Checks the sha helper itself against fixed digests of "" and "abc", since every other
// expectation rests on it.
TEST(Sha256, KnownDigests) {
    EXPECT_EQ(hexString(toBytes(sha(""))), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(hexString(toBytes(sha("abc"))), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(FileHasherPartial, FirstAndLastSamplesAroundNAndTwoN) {
    ScratchFolder folder;
    const std::int64_t n = 8;
    // Sizes sit around n and 2n; for size 12 the two samples are bytes 0..7 and 4..11, which
    // overlap, so no whole digest is expected, while for 16 they are 0..7 and 8..15.
    for (std::size_t size : {0, 1, 7, 8, 9, 12, 15, 16, 17, 40}) {
        const std::string content = pattern(size, 'a');
        const std::string path = folder.write(numbered("f", size), content);
        std::string sample = content.substr(0, n);
        // Up to n bytes the sample is just the head, so a short file is not hashed twice.
        if (static_cast<std::int64_t>(size) > n) sample += content.substr(size - n);
        for (const FileHasher& hasher : kTinyBufferHashers) {
            auto digest = hasher.partialHash(FileURL(path), n);
            ASSERT_TRUE(digest) << size;
            EXPECT_EQ(digest->sample, sha(sample)) << size;
            // Samples that are the whole file, each byte once, also give
            // the whole digest.
            if (static_cast<std::int64_t>(size) <= n || size == 2 * n) {
                ASSERT_TRUE(digest->whole) << size;
                EXPECT_EQ(*digest->whole, sha(content)) << size;
                // wholeBytes records how many bytes the whole digest covers, here the file size.
                EXPECT_EQ(digest->wholeBytes, static_cast<std::int64_t>(size));
            } else {
                EXPECT_FALSE(digest->whole) << size;
            }
        }
    }
}

TEST(FileHasherPartial, SampleSizeBelowOneIsOneAndHugeSizesReadTheWholeFile) {
    ScratchFolder folder;
    const std::string path = folder.write("f", "abcdef");
    // Sample sizes 0 and -5 act as 1, so "abcdef" samples to its first and last byte, "af".
    for (std::int64_t n : {0, -5}) EXPECT_EQ(kHashers[0].partialHash(FileURL(path), n)->sample, sha("af"));
    // A sample of 2^40 bytes is read through the bounded buffer.
    for (const FileHasher& hasher : kTinyBufferHashers) {
        // Here the sample covers the file once, not head plus tail, and whole is set.
        auto digest = hasher.partialHash(FileURL(path), std::int64_t{1} << 40);
        EXPECT_EQ(digest->sample, sha("abcdef"));
        EXPECT_EQ(digest->whole, sha("abcdef"));
    }
}

// With a read permit to hand back, samples are read whole, the permit goes
// back once, before the digest is computed, and the digests are the same.
TEST(FileHasherPartial, HandsTheReadPermitBackOnceBeforeHashing) {
    ScratchFolder folder;
    // Counts give-backs through the void* callback that ReadPermitHandBack takes.
    struct Permit {
        int handedBack = 0;
        static void giveBack(void* self) { ++static_cast<Permit*>(self)->handedBack; }
    };
    const std::int64_t n = 8;
    for (std::size_t size : {0, 1, 8, 9, 16, 17, 40}) {
        const std::string path = folder.write(numbered("f", size), pattern(size, 'k'));
        const auto plain = kHashers[0].partialHash(FileURL(path), n);
        Permit permit;
        {
            // While this scope lives, partialHash may hand the permit back; handedBack() reports
            // whether it did and pending() drops to null.
            const ReadPermitHandBack scope(&Permit::giveBack, &permit);
            const auto early = kHashers[0].partialHash(FileURL(path), n);
            EXPECT_TRUE(scope.handedBack()) << size;
            EXPECT_EQ(ReadPermitHandBack::pending(), nullptr);
            ASSERT_TRUE(early) << size;
            EXPECT_EQ(early->sample, plain->sample) << size;
            EXPECT_EQ(early->whole, plain->whole) << size;
            EXPECT_EQ(early->wholeBytes, plain->wholeBytes) << size;
        }
        // Leaving the scope after an early give-back must not call giveBack again.
        EXPECT_EQ(permit.handedBack, 1) << size;
    }
    // Samples too large to hold, and a file that cannot be opened, keep the
    // permit with the caller.
    const std::string large = pattern(600 << 10, 'q');
    const std::string path = folder.write("large", large);
    const std::int64_t sample = 400 << 10;
    // Both the large file and the missing one leave the permit with the scope, which stays pending
    // until it ends.
    for (const std::string& file : {path, folder.path("missing")}) {
        Permit permit;
        const ReadPermitHandBack scope(&Permit::giveBack, &permit);
        const auto digest = kHashers[0].partialHash(FileURL(file), sample);
        EXPECT_EQ(permit.handedBack, 0) << file;
        EXPECT_EQ(ReadPermitHandBack::pending(), &scope);
        if (file == path) {
            ASSERT_TRUE(digest);
            EXPECT_EQ(digest->sample, sha(large.substr(0, sample) + large.substr(large.size() - sample)));
        }
    }
    // With every scope gone, nothing is left pending.
    EXPECT_EQ(ReadPermitHandBack::pending(), nullptr);
}

TEST(FileHasherFull, ChunksOfAtLeast64KiBReportedOneByOne) {
    ScratchFolder folder;
    const std::string content = pattern(200000, 'x');
    const std::string path = folder.write("f", content);
    const std::string empty = folder.write("empty", "");
    struct Case {
        std::int64_t chunkBytes;
        std::vector<std::int64_t> chunks;
    };
    // Sizes 0 and -1 become 65536 and 200000 = 3*65536 + 3392; with 65537 the remainder is 200000
    // - 196611 = 3389; 1 MiB exceeds the file, giving one chunk.
    const Case cases[] = {
        {0, {65536, 65536, 65536, 3392}},
        {-1, {65536, 65536, 65536, 3392}},
        {65537, {65537, 65537, 65537, 3389}},
        {1 << 20, {200000}},
    };
    for (const FileHasher& hasher : kHashers) {
        for (const Case& c : cases) {
            std::vector<std::int64_t> chunks;
            // The callback receives each chunk's byte count in order.
            auto digest = hasher.fullHash(FileURL(path), c.chunkBytes, {}, [&](std::int64_t n) { chunks.push_back(n); });
            ASSERT_TRUE(digest);
            EXPECT_EQ(*digest, sha(content));
            EXPECT_EQ(chunks, c.chunks) << c.chunkBytes;
        }
        int calls = 0;
        // An empty file has the empty digest and reports no chunks at all.
        EXPECT_EQ(*hasher.fullHash(FileURL(empty), 0, {}, [&](std::int64_t) { ++calls; }), sha(""));
        EXPECT_EQ(calls, 0);
    }
}

TEST(FileHasherCompare, SameSizeAndBytesOnly) {
    ScratchFolder folder;
    const std::string middle = pattern(150000, 'm');
    const std::string a = folder.write("a", "head", middle, "tail");
    const std::string same = folder.write("same", "head", middle, "tail");
    const std::string lastByte = folder.write("last", "head", middle, "taiL");
    const std::string longer = folder.write("longer", "head", middle, "tail!");
    const std::string empty1 = folder.write("e1", ""), empty2 = folder.write("e2", "");
    struct Case {
        std::string first, second;
        bool same;
    };
    // The files differ only in their last byte or in length; two empty files count as equal.
    const Case cases[] = {{a, same, true}, {a, lastByte, false}, {a, longer, false}, {empty1, empty2, true}};
    for (const FileHasher& hasher : kHashers)
        for (const Case& c : cases) {
            auto result = hasher.byteCompare(FileURL(c.first), FileURL(c.second), 0);
            ASSERT_TRUE(result);
            EXPECT_EQ(*result, c.same) << c.first << " " << c.second;
        }
    // A failed open surfaces its errno, here ENOENT for the missing second file.
    auto missing = kHashers[0].byteCompare(FileURL(a), FileURL(folder.path("none")), 0);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, ENOENT);
}

TEST(FileHasherCompare, ContentClassesNameTheFirstFileWithTheSameBytes) {
    ScratchFolder folder;
    const std::string middle = pattern(20000, 'q');
    std::string other = middle;
    // Flipping one bit deep in the middle leaves head and tail identical, so only reading all the
    // bytes can tell a from b.
    other[15000] ^= 1;
    // a == c and b == d; b differs from a in the middle only; e has another size.
    const std::vector<FileURL> files = {
        FileURL(folder.write("a", "p", middle, "s")), FileURL(folder.write("b", "p", other, "s")),
        FileURL(folder.write("c", "p", middle, "s")), FileURL(folder.write("d", "p", other, "s")),
        FileURL(folder.write("e", "p", middle, "s+")),
    };
    for (const FileHasher& hasher : kHashers) {
        auto classes = hasher.contentClasses(files, 0);
        ASSERT_TRUE(classes);
        // Each entry is the index of the first file with the same bytes; e differs in size, so it
        // is its own class, 4.
        EXPECT_EQ(classes->firstOfClass, (std::vector<std::size_t>{0, 1, 0, 1, 4}));
        // errors has one entry per file, empty when that file was read.
        for (const auto& error : classes->errors) EXPECT_FALSE(error);
    }
}

TEST(FileHasherCompare, AFileThatCannotBeOpenedIsSetAsideAndTheOthersCompared) {
    ScratchFolder folder;
    const std::string fifo = folder.path("fifo");
    // A FIFO exists but is not a regular file; opening it for reading could wait for a writer.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::vector<FileURL> files = {FileURL(folder.path("none")), FileURL(folder.write("a", "same")),
                                        FileURL(fifo), FileURL(folder.write("b", "same"))};
    auto classes = kHashers[0].contentClasses(files, 0);
    ASSERT_TRUE(classes);
    // Files that fail keep their own index as their class, while a and b still pair up as class 1.
    EXPECT_EQ(classes->firstOfClass, (std::vector<std::size_t>{0, 1, 2, 1}));
    ASSERT_TRUE(classes->errors[0] && classes->errors[2]);
    EXPECT_EQ(classes->errors[0]->description(), "Could not open the file: No such file or directory");
    EXPECT_EQ(classes->errors[2]->description(), "Not a regular file.");
    EXPECT_FALSE(classes->errors[1] || classes->errors[3]);
}

TEST(FileHasherErrors, MissingLinkFifoAndFolderAreRefusedWithoutBlocking) {
    ScratchFolder folder;
    const std::string target = folder.write("target", "content");
    const std::string link = folder.path("link");
    // The symlink is refused rather than followed; the ELOOP text shows the open itself rejects
    // it.
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    const std::string fifo = folder.path("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string path;
        std::string message;
    };
    // The last case is the scratch folder's own path.
    const Case cases[] = {
        {folder.path("missing"), "Could not open the file: No such file or directory"},
        {link, "Could not open the file: Too many levels of symbolic links"},
        {fifo, "Not a regular file."},
        {folder.path(""), "Not a regular file."},
    };
    for (const Case& c : cases) {
        auto partial = kHashers[0].partialHash(FileURL(c.path), 8);
        ASSERT_FALSE(partial) << c.path;
        EXPECT_EQ(partial.error().description(), c.message);
        // fullHash is called without a stop token or progress callback here.
        auto full = kHashers[0].fullHash(FileURL(c.path), 0);
        ASSERT_FALSE(full) << c.path;
        EXPECT_EQ(full.error().description(), c.message);
    }
}

TEST(FileHasherErrors, CancellationBeforeAndDuringReads) {
    ScratchFolder folder;
    const std::string path = folder.write("f", pattern(300000, 'c'));
    std::stop_source stopped;
    // A stop requested before any call makes each of the four operations fail as cancelled.
    stopped.request_stop();
    const FileURL url(path);
    const auto cancelled = FileHasherError::Kind::cancelled;
    EXPECT_EQ(kHashers[0].partialHash(url, 8, stopped.get_token()).error().kind, cancelled);
    EXPECT_EQ(kHashers[0].fullHash(url, 0, stopped.get_token()).error().kind, cancelled);
    EXPECT_EQ(kHashers[0].byteCompare(url, url, 0, stopped.get_token()).error().kind, cancelled);
    const FileURL pair[] = {url, url};
    EXPECT_EQ(kHashers[0].contentClasses(pair, 0, stopped.get_token()).error().kind, cancelled);

    // A stop during a full hash: the chunk being read is still reported.
    std::stop_source during;
    std::vector<std::int64_t> chunks;
    // The callback stops the hash after its first chunk; that 65536-byte chunk is still reported,
    // and none of the remaining ones are.
    auto result = kHashers[0].fullHash(url, 0, during.get_token(), [&](std::int64_t n) {
        chunks.push_back(n);
        during.request_stop();
    });
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, cancelled);
    EXPECT_EQ(chunks, std::vector<std::int64_t>{65536});
}

TEST(FileHasherStatus, SizeAndDateAsTheWalkSeesThem) {
    ScratchFolder folder;
    const std::string path = folder.write("f", "12345");
    // The test sets a fixed modification time on the file so status's date can be checked exactly.
    setModificationTime(path, 1700000000);
    const FileRecord record = recordFor(path);
    auto status = kHashers[0].status(FileURL(path));
    ASSERT_TRUE(status);
    EXPECT_EQ(status->size, 5);
    // status must report the same date as the record built for the walk, and the time that was
    // set.
    EXPECT_EQ(status->modDate, record.modDate);
    EXPECT_EQ(status->modDate, Date::fromUnixSeconds(1700000000));
    // A missing file gives no status.
    EXPECT_FALSE(kHashers[0].status(FileURL(folder.path("none"))));
}
