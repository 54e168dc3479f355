#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>

#include "CandidateSpoolWriter.h"
#include "ChildProcess.h"

namespace dorvane {
namespace {

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void writeAll(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::string tempFolder() {
    std::string pattern = CandidateSpoolWriter::defaultFolder() + "-test-XXXXXX";
    return ::mkdtemp(pattern.data());
}

FileRecord record(const std::string& root, const std::string& relative, std::int64_t size, double modDate) {
    FileRecord r;
    r.url = FileURL(root + "/" + relative);
    r.sourceID = Uuid::generate();
    r.relativePath = relative;
    r.size = size;
    r.modDate = Date{modDate};
    r.fileTypeHint = fileTypeHintForName(FileURL(root + "/" + relative).lastPathComponent());
    r.volumeName = "Data";
    r.volumeIdentifier = "8:1";
    r.device = 2049;
    r.inode = 1234567;
    return r;
}

std::unique_ptr<CandidateSpoolWriter> newWriter(const std::string& folder = CandidateSpoolWriter::defaultFolder()) {
    std::string error;
    auto writer = CandidateSpoolWriter::create(error, folder);
    EXPECT_TRUE(writer) << error;
    return writer;
}

TEST(CandidateSpool, RoundTripsRecordsExactly) {
    std::mt19937_64 random(7);
    std::vector<FileRecord> written = {
        record("/home/u", "plain.txt", 0, 0),
        record("/home/u", "Fotos/Überraschung 🎉.JPG", 12, 7.123456789012345e8),
        // Not UTF-8: a Latin-1 name, in a folder and as the extension.
        record("/home/u", std::string("caf\xe9/na\xefve.t\xe9xt"), 1 << 20, -3.5e-7),
        record("", "etc/a \"quoted\"\nline\\name", INT64_MAX, std::nextafter(1.0, 2.0)),
    };
    for (int i = 0; i < 50; ++i) {
        const double bits = std::bit_cast<double>(random() & 0x7FEFFFFFFFFFFFFFull);  // finite
        written.push_back(record("/r", std::to_string(i) + ".bin", i, i % 2 ? bits : -bits));
    }
    written.back().partialHash = Bytes(32, 0xAB);
    written.back().fullHash = Bytes(32, 0x01);

    auto writer = newWriter();
    for (const FileRecord& r : written) {
        std::string error;
        ASSERT_TRUE(writer->append(r, error)) << error;
    }
    writer->close();
    writer->close();

    const std::string bytes = readAll(writer->fileURL().path());
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), static_cast<long>(written.size()));
    EXPECT_EQ(bytes.back(), '\n');
    std::string error;
    const auto read = loadCandidateSpool(writer->fileURL(), &error);
    ASSERT_TRUE(read) << error;
    EXPECT_EQ(*read, written);  // field for field, modDate bit for bit, name bytes exact
    deleteCandidateSpool(writer->fileURL());
}

TEST(CandidateSpool, FolderAndFileArePrivate) {
    auto writer = newWriter();
    struct stat folder, file;
    ASSERT_EQ(::lstat(CandidateSpoolWriter::defaultFolder().c_str(), &folder), 0);
    ASSERT_EQ(::lstat(writer->fileURL().path().c_str(), &file), 0);
    EXPECT_TRUE(S_ISDIR(folder.st_mode));
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    EXPECT_EQ(file.st_mode & 0777, 0600u);
    EXPECT_EQ(file.st_size, 0);

    // Two scans in a row: two files side by side.
    auto second = newWriter();
    EXPECT_NE(writer->fileURL(), second->fileURL());
    EXPECT_EQ(FileURL(writer->fileURL().path()).lastPathComponent().size(), 36u + 6u);  // UUID + ".jsonl"
    deleteCandidateSpool(writer->fileURL());
    deleteCandidateSpool(second->fileURL());
}

TEST(CandidateSpool, RefusesAPlantedLinkOrAFolderOfAnotherUser) {
    const std::string base = tempFolder();
    const std::string elsewhere = base + "/elsewhere";
    ASSERT_EQ(::mkdir(elsewhere.c_str(), 0777), 0);
    const std::string planted = base + "/spool";
    ASSERT_EQ(::symlink(elsewhere.c_str(), planted.c_str()), 0);
    std::string error;
    EXPECT_FALSE(CandidateSpoolWriter::create(error, planted));
    EXPECT_NE(error.find(planted), std::string::npos) << error;

    const std::string notAFolder = base + "/file";
    writeAll(notAFolder, "x");
    EXPECT_FALSE(CandidateSpoolWriter::create(error, notAFolder + "/spool"));

    // An existing folder of this user with loose permissions is tightened.
    const std::string loose = base + "/loose";
    ASSERT_EQ(::mkdir(loose.c_str(), 0755), 0);
    EXPECT_TRUE(newWriter(loose));
    struct stat st;
    ASSERT_EQ(::stat(loose.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    if (::geteuid() == 0) {  // only root can give a folder away
        const std::string foreign = base + "/foreign";
        ASSERT_EQ(::mkdir(foreign.c_str(), 0700), 0);
        ASSERT_EQ(::chown(foreign.c_str(), 12345, 12345), 0);
        EXPECT_FALSE(CandidateSpoolWriter::create(error, foreign));
        EXPECT_NE(error.find("another user"), std::string::npos) << error;
    }
}

TEST(CandidateSpool, ReadsLinesAcrossChunksBlankLinesAndAnUnendedLastLine) {
    const std::string folder = tempFolder();
    FileRecord longName = record("/r", std::string(70000, 'n') + ".bin", 5, 1.5);
    FileRecord shortOne = record("/r", "s.bin", 5, 2.5);
    const std::string path = folder + "/c.jsonl";
    {
        auto writer = newWriter(folder);
        std::string error;
        ASSERT_TRUE(writer->append(longName, error));
        ASSERT_TRUE(writer->append(shortOne, error));
        std::string bytes = readAll(writer->fileURL().path());
        bytes.insert(0, "\n");
        bytes.insert(bytes.find('\n', 1) + 1, "\n\n");
        bytes.pop_back();  // no line feed after the last record
        writeAll(path, bytes);
    }
    const auto read = loadCandidateSpool(FileURL(path));
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, (std::vector<FileRecord>{longName, shortOne}));

    writeAll(path, "");
    ASSERT_TRUE(loadCandidateSpool(FileURL(path)));
    EXPECT_TRUE(loadCandidateSpool(FileURL(path))->empty());
}

TEST(CandidateSpool, ABadLineFailsTheWholeLoad) {
    const std::string folder = tempFolder();
    const std::string path = folder + "/c.jsonl";
    auto writer = newWriter(folder);
    std::string error;
    ASSERT_TRUE(writer->append(record("/r", "a", 1, 1), error));
    const std::string good = readAll(writer->fileURL().path());
    for (const std::string& bad : {std::string("{\"id\":1}\n"), std::string("not json\n"), std::string("[]\n")}) {
        writeAll(path, good + bad + good);
        EXPECT_FALSE(loadCandidateSpool(FileURL(path), &error)) << bad;
        EXPECT_NE(error.find("line 2"), std::string::npos) << error;
    }
    EXPECT_FALSE(loadCandidateSpool(FileURL(folder + "/missing.jsonl"), &error));
}

TEST(CandidateSpool, AFifoOrAnOversizedFileIsRefusedAtOnce) {
    const std::string folder = tempFolder();
    const std::string fifo = folder + "/fifo.jsonl", huge = folder + "/huge.jsonl";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Sparse: 4 GiB and one byte without taking the disk.
    const int fd = ::open(huge.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, (off_t{4} << 30) + 1), 0);
    ::close(fd);
    // In a child, so that a wait for a FIFO writer fails the test instead of hanging it.
    const std::string errors = testing::inChildProcess(
        [&] {
            std::string fifoError, hugeError;
            const bool fifoLoaded = loadCandidateSpool(FileURL(fifo), &fifoError).has_value();
            const bool hugeLoaded = loadCandidateSpool(FileURL(huge), &hugeError).has_value();
            return std::to_string(fifoLoaded) + " " + fifoError + " | " + std::to_string(hugeLoaded) + " " + hugeError;
        },
        10);
    EXPECT_EQ(errors, "0 " + fifo + ": not a regular file | 0 " + huge + ": larger than a candidate spool can be (4 GiB)");
    std::filesystem::remove_all(folder);
}

TEST(CandidateSpool, DeleteIgnoresWhatIsNotThere) {
    deleteCandidateSpool(std::nullopt);
    deleteCandidateSpool(FileURL("/nonexistent/dorvane/x.jsonl"));
    auto writer = newWriter();
    deleteCandidateSpool(writer->fileURL());
    EXPECT_NE(::access(writer->fileURL().path().c_str(), F_OK), 0);
    deleteCandidateSpool(writer->fileURL());
}

}  // namespace
}  // namespace dorvane
