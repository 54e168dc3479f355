/*
 * Tests the candidate spool: a file of one JSON object per line, one line per FileRecord, that
 * CandidateSpoolWriter creates in a private folder and appends to, and that loadCandidateSpool,
 * decodeCandidateSpool and loadCandidateSpoolFiles read back. The writer either appends a record
 * at once or queues a walk's SpoolCandidate as pending bytes until flush; close may be called
 * twice. Reading rejects the whole file on any bad line, on a file that is not regular and on one
 * larger than 4 GiB. The tests pin the exact byte format, exact round trips of names and dates,
 * and the compact list used when every record fits it.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>

#include <nlohmann/json.hpp>

#include "CandidateSpoolWriter.h"
#include "ChildProcess.h"
#include "JsonText.h"

namespace dorvane {
namespace {

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void writeAll(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// mkdtemp replaces the six X's with a unique suffix and creates the folder with mode 0700, beside
// the default spool folder.
std::string tempFolder() {
    std::string pattern = CandidateSpoolWriter::defaultFolder() + "-test-XXXXXX";
    return ::mkdtemp(pattern.data());
}

// Volume, device and inode are fixed and the type hint comes from the file name, so only path,
// size and date vary between records.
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

// create reports failure by returning null and filling error; the EXPECT puts that text in the
// test log.
std::unique_ptr<CandidateSpoolWriter> newWriter(const std::string& folder = CandidateSpoolWriter::defaultFolder()) {
    std::string error;
    auto writer = CandidateSpoolWriter::create(error, folder);
    EXPECT_TRUE(writer) << error;
    return writer;
}

TEST(CandidateSpool, RoundTripsRecordsExactly) {
    // The fixed seed 7 makes the random dates the same on every run.
    std::mt19937_64 random(7);
    std::vector<FileRecord> written = {
        record("/home/u", "plain.txt", 0, 0),
        record("/home/u", "Fotos/Überraschung 🎉.JPG", 12, 7.123456789012345e8),
        // Not UTF-8: a Latin-1 name, in a folder and as the extension.
        record("/home/u", std::string("caf\xe9/na\xefve.t\xe9xt"), 1 << 20, -3.5e-7),
        record("", "etc/a \"quoted\"\nline\\name", INT64_MAX, std::nextafter(1.0, 2.0)),
    };
    for (int i = 0; i < 50; ++i) {
        // The mask clears the sign bit and the lowest exponent bit, so the exponent field is never
        // all ones and the value is never infinity or NaN; odd i then negates it to cover both
        // signs.
        const double bits = std::bit_cast<double>(random() & 0x7FEFFFFFFFFFFFFFull);  // finite
        written.push_back(record("/r", std::to_string(i) + ".bin", i, i % 2 ? bits : -bits));
    }
    // Only the last record carries hashes, so optional hash fields are checked both present and
    // absent.
    written.back().partialHash = Bytes(32, 0xAB);
    written.back().fullHash = Bytes(32, 0x01);

    auto writer = newWriter();
    for (const FileRecord& r : written) {
        std::string error;
        ASSERT_TRUE(writer->append(r, error)) << error;
    }
    writer->close();
    // A second close must do no harm.
    writer->close();

    const std::string bytes = readAll(writer->fileURL().path());
    // One line feed per record, the last record included.
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), static_cast<long>(written.size()));
    EXPECT_EQ(bytes.back(), '\n');
    std::string error;
    const auto read = loadCandidateSpool(writer->fileURL(), &error);
    ASSERT_TRUE(read) << error;
    EXPECT_EQ(*read, written);  // field for field, modDate bit for bit, name bytes exact
    deleteCandidateSpool(writer->fileURL());
}

// A new spool folder must have mode 0700 and a new, empty file mode 0600, and each writer gets its
// own file.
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
    // 36 characters of a hyphenated UUID plus the 6 of ".jsonl".
    EXPECT_EQ(FileURL(writer->fileURL().path()).lastPathComponent().size(), 36u + 6u);  // UUID + ".jsonl"
    deleteCandidateSpool(writer->fileURL());
    deleteCandidateSpool(second->fileURL());
}

// create must not follow a link planted at the folder path, must fail when a parent is a regular
// file, and tightens an existing folder it owns to 0700.
TEST(CandidateSpool, RefusesAPlantedLinkAndTightensItsOwnFolder) {
    const std::string base = tempFolder();
    const std::string elsewhere = base + "/elsewhere";
    ASSERT_EQ(::mkdir(elsewhere.c_str(), 0777), 0);
    const std::string planted = base + "/spool";
    ASSERT_EQ(::symlink(elsewhere.c_str(), planted.c_str()), 0);
    std::string error;
    EXPECT_FALSE(CandidateSpoolWriter::create(error, planted));
    // The error names the refused path.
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
}

TEST(CandidateSpool, RefusesAFolderOfAnotherUser) {
    // Handing a folder to another user needs root, so this runs only as root.
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a folder to another user";
    const std::string foreign = tempFolder() + "/foreign";
    ASSERT_EQ(::mkdir(foreign.c_str(), 0700), 0);
    ASSERT_EQ(::chown(foreign.c_str(), 12345, 12345), 0);
    std::string error;
    EXPECT_FALSE(CandidateSpoolWriter::create(error, foreign));
    EXPECT_NE(error.find("another user"), std::string::npos) << error;
}

TEST(CandidateSpool, ReadsLinesAcrossChunksBlankLinesAndAnUnendedLastLine) {
    const std::string folder = tempFolder();
    // The 70000-byte name makes the first line very long, for reading across chunks.
    FileRecord longName = record("/r", std::string(70000, 'n') + ".bin", 5, 1.5);
    FileRecord shortOne = record("/r", "s.bin", 5, 2.5);
    const std::string path = folder + "/c.jsonl";
    {
        auto writer = newWriter(folder);
        std::string error;
        ASSERT_TRUE(writer->append(longName, error));
        ASSERT_TRUE(writer->append(shortOne, error));
        std::string bytes = readAll(writer->fileURL().path());
        // A blank line is put at the start and two more after the first record, and the last line
        // feed is dropped; blank lines must be skipped and a final line without a line feed still
        // read.
        bytes.insert(0, "\n");
        bytes.insert(bytes.find('\n', 1) + 1, "\n\n");
        bytes.pop_back();  // no line feed after the last record
        writeAll(path, bytes);
    }
    const auto read = loadCandidateSpool(FileURL(path));
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, (std::vector<FileRecord>{longName, shortOne}));

    // An empty file loads as an empty list, not as a failure.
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

// A FIFO must be refused by its type before any read, and a sparse file one byte past 4 GiB by its
// size.
TEST(CandidateSpool, AFifoOrAnOversizedFileIsRefusedAtOnce) {
    const std::string folder = tempFolder();
    const std::string fifo = folder + "/fifo.jsonl", huge = folder + "/huge.jsonl";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Sparse: 4 GiB and one byte without taking the disk.
    const int fd = ::open(huge.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    // off_t{4} << 30 is 4294967296, exactly 4 GiB; one more is the smallest size over the limit.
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
    // Each load gives false and an error of the form "<path>: <reason>".
    EXPECT_EQ(errors, "0 " + fifo + ": not a regular file | 0 " + huge + ": larger than a candidate spool can be (4 GiB)");
    std::filesystem::remove_all(folder);
}

// Lines as this program has always written them: a spool written before
// keeps loading, and a new writer gives the same bytes.
TEST(CandidateSpool, WritesAndReadsTheStoredFormatByteForByte) {
    // Two lines in the stored format, keys in sorted order: the first with every field set, the
    // second with hashes, a read error, a negative zero date and the unset fields left out.
    const std::string stored =
        "{\"device\":2049,\"fileTypeHint\":\"jpg\",\"id\":\"0F1E2D3C-4B5A-4978-8796-A5B4C3D2E1F0\",\"inode\":"
        "18446744073709551615,\"modDate\":712345678.9012345,\"relativePath\":\"caf\xef\xbf\xbd/Na \\\"q\\\"\\\\\\u0001"
        "\x7f\xc3\xa9.JPG\",\"size\":1234567,\"sourceID\":\"00112233-4455-4677-8899-AABBCCDDEEFF\",\"url\":\"file:///"
        "home/u/caf%E9/Na%20%22q%22%5C%01%7F%C3%A9.JPG\",\"volumeIdentifier\":\"8:1\",\"volumeName\":\"Data\\tDisk\"}\n"
        "{\"fullHash\":\"q6urq6urq6urq6urq6urq6urq6urq6urq6urq6urq6s=\",\"id\":\"0F1E2D3C-4B5A-4978-8796-A5B4C3D2E1F0\","
        "\"modDate\":-0.0,\"partialHash\":\"AQID\",\"readError\":\"bad\\nread\",\"relativePath\":\"plain\",\"size\":-5,"
        "\"sourceID\":\"00112233-4455-4677-8899-AABBCCDDEEFF\",\"url\":\"file:///r/plain\"}\n";
    // full holds what the first stored line holds, and sparse what the second holds.
    FileRecord full;
    full.id = *Uuid::parse("0F1E2D3C-4B5A-4978-8796-A5B4C3D2E1F0");
    full.url = FileURL(std::string("/home/u/caf\xe9/Na \"q\"\\\x01\x7f\xc3\xa9.JPG"));
    full.sourceID = *Uuid::parse("00112233-4455-4677-8899-AABBCCDDEEFF");
    full.relativePath = std::string("caf\xe9/Na \"q\"\\\x01\x7f\xc3\xa9.JPG");
    full.size = 1234567;
    full.modDate = Date{7.123456789012345e8};
    full.fileTypeHint = "jpg";
    full.volumeName = "Data\tDisk";
    full.volumeIdentifier = "8:1";
    full.device = 2049;
    full.inode = UINT64_MAX;
    FileRecord sparse;
    sparse.id = full.id;
    sparse.url = FileURL("/r/plain");
    sparse.sourceID = full.sourceID;
    sparse.relativePath = "plain";
    sparse.size = -5;
    sparse.modDate = Date{-0.0};
    sparse.partialHash = Bytes{1, 2, 3};
    sparse.fullHash = Bytes(32, 0xAB);
    sparse.readError = "bad\nread";

    auto writer = newWriter();
    std::string error;
    ASSERT_TRUE(writer->append(full, error)) << error;
    ASSERT_TRUE(writer->append(sparse, error)) << error;
    // The walk's form of the first record.
    const std::string path = full.url.path();
    // The candidate takes the path and name as views and points at the volume strings, so full and
    // path must outlive it.
    const SpoolCandidate candidate{full.id, path, full.relativePath, std::string_view(path).substr(path.rfind('/') + 1),
                                   full.sourceID, full.size, full.modDate, &full.volumeName, &full.volumeIdentifier,
                                   *full.device, *full.inode, std::nullopt, std::nullopt};
    // toRecord gives an equal FileRecord, so both ways of writing carry the same data.
    EXPECT_EQ(candidate.toRecord(), full);
    ASSERT_TRUE(writer->appendPending(candidate, error)) << error;
    // appendPending writes nothing yet: the file holds the two appended lines, committedBytes
    // counts only those, and pendingLines holds the queued one.
    EXPECT_EQ(readAll(writer->fileURL().path()), stored);  // pending until flushed
    EXPECT_EQ(writer->pendingLines(), stored.substr(0, stored.find('\n') + 1));
    EXPECT_EQ(writer->committedBytes(), stored.size());
    ASSERT_TRUE(writer->flush(error)) << error;
    EXPECT_TRUE(writer->pendingLines().empty());
    writer->close();
    // After flush and close the queued line follows the two, in the same bytes as the first.
    EXPECT_EQ(readAll(writer->fileURL().path()), stored + stored.substr(0, stored.find('\n') + 1));
    deleteCandidateSpool(writer->fileURL());

    const std::string folder = tempFolder();
    writeAll(folder + "/stored.jsonl", stored);
    const auto read = loadCandidateSpool(FileURL(folder + "/stored.jsonl"), &error);
    ASSERT_TRUE(read) << error;
    EXPECT_EQ(*read, (std::vector<FileRecord>{full, sparse}));
    // Negative zero keeps its sign through the text -0.0.
    EXPECT_TRUE(std::signbit((*read)[1].modDate.sinceReferenceDate));
    std::filesystem::remove_all(folder);
}

// A walked file's link count sits between "inode" and "modDate" and its
// change time (whole nanoseconds) comes first, as in FileRecord's JSON form;
// the record and the walk's form write the same bytes, and the line reads
// back as that record.
TEST(CandidateSpool, TheWalksFieldsAreWrittenAndReadInTheirPlace) {
    struct Case {
        std::optional<std::uint64_t> linkCount;
        std::optional<std::int64_t> changeTime;
        std::string line;
    };
    const std::string rest =
        "\"modDate\":1.5,\"relativePath\":\"a\",\"size\":5,\"sourceID\":\"00112233-4455-4677-8899-AABBCCDDEEFF\","
        "\"url\":\"file:///r/a\",\"volumeIdentifier\":\"8:1\"}\n";
    const Case cases[] = {
        {2, std::nullopt,
         "{\"device\":2049,\"id\":\"0F1E2D3C-4B5A-4978-8796-A5B4C3D2E1F0\",\"inode\":77,\"linkCount\":2," + rest},
        {1, 1'700'000'000'123'456'789,
         "{\"changeTime\":1700000000123456789,\"device\":2049,\"id\":\"0F1E2D3C-4B5A-4978-8796-A5B4C3D2E1F0\","
         "\"inode\":77,\"linkCount\":1," + rest},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        FileRecord walked;
        walked.id = *Uuid::parse("0F1E2D3C-4B5A-4978-8796-A5B4C3D2E1F0");
        walked.url = FileURL("/r/a");
        walked.sourceID = *Uuid::parse("00112233-4455-4677-8899-AABBCCDDEEFF");
        walked.relativePath = "a";
        walked.size = 5;
        walked.modDate = Date{1.5};
        walked.volumeIdentifier = "8:1";
        walked.device = 2049;
        walked.inode = 77;
        walked.linkCount = c.linkCount;
        walked.changeTime = c.changeTime;
        EXPECT_EQ(dumpCompact(toJson(walked)) + "\n", c.line);

        const std::string path = walked.url.path();
        // The null volume name pointer means no volumeName field, matching the record where
        // volumeName is unset.
        const SpoolCandidate candidate{walked.id, path, "a", "a", walked.sourceID, 5, walked.modDate,
                                       nullptr, &walked.volumeIdentifier, 2049, 77, c.linkCount, c.changeTime};
        EXPECT_EQ(candidate.toRecord(), walked);
        auto writer = newWriter();
        std::string error;
        ASSERT_TRUE(writer->append(walked, error)) << error;
        ASSERT_TRUE(writer->appendPending(candidate, error)) << error;
        ASSERT_TRUE(writer->flush(error)) << error;
        writer->close();
        // Both ways of writing give the same line.
        EXPECT_EQ(readAll(writer->fileURL().path()), c.line + c.line);
        const auto read = loadCandidateSpool(writer->fileURL(), &error);
        ASSERT_TRUE(read) << error;
        EXPECT_EQ(*read, (std::vector<FileRecord>{walked, walked}));
        deleteCandidateSpool(writer->fileURL());
    }
}

// Lines in any form JSON allows read as the JSON parser reads them: those
// the writer never makes (white space, escapes, other key orders, unknown
// keys, numbers written otherwise) as well as broken ones.
TEST(CandidateSpool, AnyLineReadsAsTheJsonParserReadsIt) {
    const std::string id = "\"id\":\"0F1E2D3C-4B5A-4978-8796-A5B4C3D2E1F0\"";
    const std::string source = "\"sourceID\":\"00112233-4455-4677-8899-AABBCCDDEEFF\"";
    const std::string rest = id + "," + source + ",\"url\":\"file:///r/a%C3%A9.b\",\"relativePath\":\"a\xc3\xa9.b\"";
    const std::vector<std::string> lines = {
        "{" + rest + ",\"size\":5,\"modDate\":1.5}",
        "{ " + rest + " , \"size\" : 5 ,\"modDate\":1.5 }",
        "{\"modDate\":1.5,\"size\":5," + rest + "}",
        "{" + rest + ",\"size\":5,\"modDate\":1.5,\"relativePath\":\"x\\u00e9\\/y\\\"\"}",
        "{" + rest + ",\"size\":5,\"modDate\":1.5,\"relativePath\":\"first\",\"relativePath\":\"second\"}",
        "{" + rest + ",\"size\":5,\"modDate\":1.5,\"extra\":{\"a\":[1,2]},\"more\":true}",
        "{" + rest + ",\"size\":5.0,\"modDate\":-0}",
        "{" + rest + ",\"size\":-7,\"modDate\":-12}",
        "{" + rest + ",\"size\":5,\"modDate\":1e3}",
        "{" + rest + ",\"size\":5,\"modDate\":-2.5E-3}",
        "{" + rest + ",\"size\":5,\"modDate\":123456789012345678901234567890}",
        "{" + rest + ",\"size\":5,\"modDate\":18446744073709551615}",
        "{" + rest + ",\"size\":5,\"modDate\":9007199254740993}",
        "{" + rest + ",\"size\":5,\"modDate\":1.5,\"device\":18446744073709551615,\"inode\":0}",
        "{" + rest + ",\"size\":5,\"modDate\":1.5,\"fileTypeHint\":null,\"volumeName\":\"V\"}",
        "{\"device\":1,\"inode\":2,\"linkCount\":3,\"modDate\":1.5,\"size\":5," + rest + "}",
        "{" + rest + ",\"size\":5,\"modDate\":1.5,\"linkCount\":0}",
        "{" + rest + ",\"size\":5,\"modDate\":1.5,\"linkCount\":18446744073709551615}",
        "{" + rest + ",\"size\":5,\"modDate\":1.5,\"linkCount\":1,\"linkCount\":4}",
        "{\"changeTime\":-9223372036854775808," + rest + ",\"size\":5,\"modDate\":1.5}",
        "{" + rest + ",\"size\":5,\"modDate\":1.5,\"changeTime\":9223372036854775807}",
        "{" + rest + ",\"size\":5,\"modDate\":1.5,\"changeTime\":2e3}",
        "{" + rest + ",\"size\":5,\"modDate\":1.5,\"changeTime\":null}",
        // Not records.
        "{" + rest + ",\"size\":5,\"modDate\":1.5,\"device\":-1}",
        "{" + rest + ",\"size\":5,\"modDate\":1.5,\"device\":1.5}",
        "{" + rest + ",\"size\":5,\"modDate\":1.5,\"linkCount\":-1}",
        "{" + rest + ",\"size\":5,\"modDate\":1.5,\"linkCount\":2.5}",
        "{" + rest + ",\"size\":5,\"modDate\":1.5,\"linkCount\":\"2\"}",
        "{" + rest + ",\"size\":5,\"modDate\":1.5,\"changeTime\":9223372036854775808}",
        "{" + rest + ",\"size\":5,\"modDate\":1.5,\"changeTime\":1.5}",
        "{" + rest + ",\"size\":5,\"modDate\":1.5,\"changeTime\":\"1\"}",
        "{" + rest + ",\"size\":9223372036854775808,\"modDate\":1.5}",
        "{" + rest + ",\"size\":5.5,\"modDate\":1.5}",
        "{" + rest + ",\"size\":5,\"modDate\":01}",
        "{" + rest + ",\"size\":5,\"modDate\":.5}",
        "{" + rest + ",\"size\":5,\"modDate\":1.}",
        "{" + rest + ",\"size\":5,\"modDate\":\"1.5\"}",
        "{" + rest + ",\"size\":5,\"modDate\":null}",
        "{" + rest + ",\"size\":5}",
        "{" + rest + ",\"size\":5,\"modDate\":1.5,\"volumeName\":\"a\tb\"}",
        "{" + rest + ",\"size\":5,\"modDate\":1.5,\"volumeName\":\"a\xe9\"}",
        "{" + rest + ",\"size\":5,\"modDate\":1.5,\"partialHash\":\"not base64!\"}",
        "{" + rest + ",\"size\":5,\"modDate\":1.5}}",
        "{" + rest + ",\"size\":5,\"modDate\":1.5,}",
        "{" + rest + ",\"size\":5,\"modDate\":1.5",
        "[" + rest + "]",
    };
    for (const std::string& line : lines) {
        // Passing false makes parse return a discarded value instead of throwing on broken text; a
        // discarded parse or a fileRecordFromJson failure must match a failed decode.
        const nlohmann::json object = nlohmann::json::parse(line, nullptr, false);
        const std::optional<FileRecord> expected = object.is_discarded() ? std::nullopt : fileRecordFromJson(object);
        std::string error;
        const auto read = decodeCandidateSpool(line + "\n", &error);
        ASSERT_EQ(read.has_value(), expected.has_value()) << line << " " << error;
        if (!read) {
            // decodeCandidateSpool names only the line number; the file loaders put the spool's
            // path in front.
            EXPECT_EQ(error, "line 1 is not a valid candidate record");
            continue;
        }
        ASSERT_EQ(read->size(), 1u);
        EXPECT_EQ(read->front(), *expected) << line;
        // EXPECT_EQ on doubles takes 0.0 and -0.0 as equal, so the sign of a zero date is compared
        // on its own.
        EXPECT_EQ(std::signbit(read->front().modDate.sinceReferenceDate),
                  std::signbit(expected->modDate.sinceReferenceDate)) << line;
    }
}

// The pipeline's list of a spool gives back the records the spool holds (with
// new ids), in a compact list when every record fits one.
TEST(CandidateSpool, ThePipelineListGivesBackEveryRecord) {
    // A plain record, a name that is not UTF-8, one on another volume with no volume name, and one
    // whose url lies away from its walked name.
    std::vector<FileRecord> written = {
        record("/home/u", "Fotos/a.JPG", 12, 7.5e8),
        record("/home/u", std::string("caf\xe9/na\xefve.t\xe9xt"), 12, 1.25),
        record("/media/x", "b", 3, -1),
        record("/home/u", "link target elsewhere", 7, 2),
    };
    written[2].volumeName.reset();
    written[2].volumeIdentifier = "8:17";
    written[3].url = FileURL("/home/u/real/place/c.txt");  // a followed link's record
    written[3].relativePath = "real/place/c.txt";
    written[3].fileTypeHint = "txt";
    written[0].linkCount = 3;  // a walked file with other names
    written[1].linkCount = 1;
    // kMaxLinkCount is the largest count the compact list holds; zero, one more, or kNoChangeTime
    // as a change time makes the loader fall back to the record list below.
    written[2].linkCount = CompactFiles::kMaxLinkCount;
    written[0].changeTime = 1'700'000'000'123'456'789;  // and a walk's change times; [3] has none
    written[1].changeTime = -1;
    written[2].changeTime = INT64_MAX;
    auto spool = [&](const std::vector<FileRecord>& records) {
        auto writer = newWriter();
        std::string error;
        for (const FileRecord& r : records) EXPECT_TRUE(writer->append(r, error)) << error;
        writer->close();
        return writer->fileURL();
    };
    // The ids are cleared before comparing because the pipeline list hands out new ones.
    auto withoutIds = [](std::vector<FileRecord> records) {
        for (FileRecord& r : records) r.id = Uuid();
        return records;
    };
    auto taken = [&](PipelineFiles& files) {
        std::vector<FileRecord> records;
        for (std::size_t i = 0; i < files.count(); ++i) records.push_back(files.take(i));
        return withoutIds(records);
    };

    const FileURL compact = spool(written);
    std::string error;
    auto files = loadCandidateSpoolFiles(compact, &error);
    ASSERT_TRUE(files) << error;
    // Every record fits here, so the loader picks CompactFiles; volumeKey of record 2 is its
    // volume identifier.
    EXPECT_TRUE(dynamic_cast<CompactFiles*>(files.get()));
    EXPECT_EQ(files->volumeKey(2), "8:17");
    EXPECT_EQ(taken(*files), withoutIds(*loadCandidateSpool(compact)));
    deleteCandidateSpool(compact);

    // What a compact list cannot hold: the records themselves.
    for (int odd = 0; odd < 7; ++odd) {
        // Each pass changes record 1 in one way the compact list cannot hold: a partial hash, no
        // inode, an unknown type hint, no volume identifier, a link count of zero or past the
        // maximum, or the no-change-time marker; the loader must then give RecordFiles with the
        // records unchanged, ids included.
        std::vector<FileRecord> records = written;
        if (odd == 0) records[1].partialHash = Bytes(32, 1);
        if (odd == 1) records[1].inode.reset();
        if (odd == 2) records[1].fileTypeHint = "other";
        if (odd == 3) records[1].volumeIdentifier.reset();
        if (odd == 4) records[1].linkCount = 0;
        if (odd == 5) records[1].linkCount = CompactFiles::kMaxLinkCount + 1;
        if (odd == 6) records[1].changeTime = CompactFiles::kNoChangeTime;
        const FileURL url = spool(records);
        auto list = loadCandidateSpoolFiles(url, &error);
        ASSERT_TRUE(list) << error;
        EXPECT_TRUE(dynamic_cast<RecordFiles*>(list.get())) << odd;
        std::vector<FileRecord> back;
        for (std::size_t i = 0; i < list->count(); ++i) back.push_back(list->take(i));
        EXPECT_EQ(back, records) << odd;
        deleteCandidateSpool(url);
    }

    // A bad line fails the list as it fails the records.
    const std::string folder = tempFolder();
    const std::string bad = folder + "/bad.jsonl";
    writeAll(bad, "\n{\"id\":1}\n");
    std::string listError;
    EXPECT_FALSE(loadCandidateSpoolFiles(FileURL(bad), &listError));
    EXPECT_FALSE(loadCandidateSpool(FileURL(bad), &error));
    EXPECT_EQ(listError, error);
    EXPECT_EQ(listError, bad + ": line 2 is not a valid candidate record");
    std::filesystem::remove_all(folder);
}

// Deleting nothing, a path that does not exist, or the same file twice must not fail.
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
