// The reader on many workers against one sequential reader and against the
// tools: the same four tables, and for a bad file the same failure, for any
// number of workers and any chunk size.

#include "support/child_process.h"
#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <vector>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace estados {
namespace {

using testing::child_options;
using testing::child_result;
using testing::run_child;
using testing::scratch_dir;

struct split {
    unsigned workers;
    std::size_t chunk_bytes;
};

// One worker reads sequentially; the others cut the file into chunks from
// the smallest (every record over several) to larger than any test file.
const std::vector<split> splits = {{2, 64}, {3, 1000}, {8, 4096}, {7, 16 << 20}};

child_result count_in_parallel(const scratch_dir& dir, const std::string& file, split how)
{
    child_options options;
    options.working_directory = dir.path();
    options.arguments = {file, std::to_string(how.workers), std::to_string(how.chunk_bytes)};
    options.timeout_seconds = 60;
    return run_child(PARALLEL_COUNT_PATH, options);
}

/// The four tools' tables of `orbitas.sal` in `dir`, as the helper writes them
/// one after the other; empty when a tool fails, whose result is kept in `failure`.
std::string tools_tables(const scratch_dir& dir, child_result* failure = nullptr)
{
    std::string tables;
    const char* tools[][2] = {{PERINC_PATH, "perinc.sal"},
                              {RECINC_PATH, "recinc.sal"},
                              {RECPER_PATH, "recper.sal"},
                              {RECPERINC_PATH, "recperinc.sal"}};
    for (const auto& [program, table] : tools) {
        std::remove(dir.file(table).c_str());
        child_options options;
        options.working_directory = dir.path();
        const child_result result = run_child(program, options);
        if (result.status != 0) {
            if (failure != nullptr)
                *failure = result;
            return {};
        }
        tables += ' ';
        tables += table;
        tables += "\r\n";
        tables += dir.read(table);
    }
    return tables;
}

/// The reason line of a failure report (the location line names the caller).
std::string reason_of(const std::string& errors)
{
    const auto line_end = errors.find('\n');
    return line_end == std::string::npos ? std::string() : errors.substr(line_end + 1);
}

void generate(const scratch_dir& dir, const char* style, bool crlf, int blocks, int bodies, int seed)
{
    child_options generate;
    generate.arguments = {"--blocks", std::to_string(blocks), "--bodies",   std::to_string(bodies), "--seed",
                          std::to_string(seed),                "--style",   style,                  "--output",
                          dir.file("orbitas.sal")};
    if (crlf)
        generate.arguments.push_back("--crlf");
    ASSERT_EQ(run_child(SNAPSHOT_GENERATOR_PATH, generate).status, 0);
}

/// The helper's result on `orbitas.sal` is the same for every split, and
/// the tools' tables or the tools' failure reason.
void expect_one_reading(const scratch_dir& dir)
{
    const child_result sequential = count_in_parallel(dir, "orbitas.sal", {1, 1 << 20});
    child_result tool_failure;
    const std::string tables = tools_tables(dir, &tool_failure);
    if (sequential.status == 0) {
        EXPECT_EQ(sequential.output, tables);
    } else {
        EXPECT_EQ(sequential.status, tool_failure.status);
        EXPECT_EQ(reason_of(sequential.errors), reason_of(tool_failure.errors));
    }
    for (const split how : splits) {
        SCOPED_TRACE(::testing::Message() << how.workers << " workers, chunks of " << how.chunk_bytes);
        const child_result parallel = count_in_parallel(dir, "orbitas.sal", how);
        EXPECT_EQ(parallel.status, sequential.status);
        EXPECT_EQ(parallel.output, sequential.output);
        EXPECT_EQ(parallel.errors, sequential.errors);
    }
}

TEST(ParallelReading, EveryGeneratedLayoutGivesTheToolsTables)
{
    scratch_dir dir;
    for (const char* style : {"long", "short", "moving", "shortest", "shortest-comma", "shortest-semicolon", "column",
                              "fortran-e", "fortran-d", "fortran-f", "fortran-g", "numpy", "hostile"}) {
        for (bool crlf : {false, true}) {
            SCOPED_TRACE(::testing::Message() << style << (crlf ? " CR LF" : " LF"));
            generate(dir, style, crlf, 6, 150, 21);
            expect_one_reading(dir);
        }
    }
}

// What only the order of the records can tell: a null value keeping a field
// of the record before (which stage 1 read, perhaps in a chunk let go), a
// record over lines across a chunk's end, a value longer than many chunks,
// the end of the file inside a record or after a header, blank lines.
TEST(ParallelReading, RecordsThatNeedTheirOrderReadAsInOneReader)
{
    const std::string header = "header one\nheader two\n";
    const std::string body = "10 1.5 0.2 12.0 0 0 0\n";
    std::string bodies;
    for (int k = 0; k < 40; ++k)
        bodies += std::to_string(10 + k) + " " + std::to_string(1 + k % 7) + ".25 0.125 " + std::to_string(k * 4) +
                  ".5 0 0 0\n";
    const std::string long_digits(300'000, '7');
    const std::vector<std::string> files = {
        "",
        "one line\n",
        header,
        "header one\nheader two",
        header + "0.5 3",
        header + "0.5 3 x",
        header + "0.0 41\n" + bodies + "99 ,,, 3*7.5\n",
        header + "0.0 41\n" + bodies + "99 2* 170\n",
        header + "0.0 42\n" + bodies + "77 /\n88 3.5 , 10 0 0 0\n",
        header + "0.0 20\n" + bodies.substr(0, bodies.size() / 2) + "\n\n  \n" + "0.5 ,\n" + bodies.substr(0, 400),
        header + "0.0 40\n" + bodies + "1.0 2\n" + "11 1.5 0.2\n\n 12.0 0 0 0\n" + "12,1.5\n,0.25 3 0 0 0\n",
        header + "0.0 41\n" + bodies + "13 1." + long_digits + " 0.5 3 0 0 0\n",
        header + "0.0 41\n" + bodies + "13 1." + long_digits + "x 0.5 3 0 0 0\n",
        header + "0.0 40\n" + bodies + "\n\n   \n",
        header + "0.0 41\n" + bodies + body.substr(0, body.size() - 1),
        header + "0.0 41\n" + bodies + "10 1 1 1 1 1 1e",
        header + "0.0 41\n" + bodies + "10 1.5",
        header + "0.0 41\n" + bodies + "10 1.5 0.2 12.0 0 0 0 99 junk",
        header + "0.5 1 10 1.5 0.2 12.0 0 0 0\n" + body + "1 1\r\n" + "10 1.5 0.2 1e999 0 0 0\r\n",
        header + "2*1.5\n",
        header + "0.0 41\n" + bodies + "10 1.5 0.2 abc 0 0 0\n",
        // Records with null values that the value-by-value path reads, whose
        // fields then keep what the record before left: a header over two
        // lines, and a body record of nulls, repeats and a slash after it.
        "hJh\n2.5D3, 3\n 11 \n,12 2*0.5 /\n13;1*;;; 2e400 -1e+15\n,12 2*0.5 /1-1e4040- .9e-324*\n",
        header + "0.0 3\n" + body + "11,,0.5 2*3 /\n12 ; 0.25;;; 7 8\n",
    };
    scratch_dir dir;
    for (std::size_t k = 0; k < files.size(); ++k) {
        SCOPED_TRACE(::testing::Message() << "file " << k);
        dir.write("orbitas.sal", files[k]);
        expect_one_reading(dir);
    }
}

// Bytes changed or cut anywhere in a file of every free-format feature: the
// first failure in file order, as one reader reports it.
TEST(ParallelReading, DamagedFilesFailAsOneReaderFails)
{
    scratch_dir dir;
    generate(dir, "hostile", false, 8, 120, 33);
    const std::string original = dir.read("orbitas.sal");
    std::mt19937_64 random(2026);
    const std::string replacements = "x,;/*\n \r\te-9.";
    for (int k = 0; k < 40; ++k) {
        std::string damaged = original;
        const std::size_t at = random() % damaged.size();
        if (k % 4 == 3)
            damaged.resize(at);
        else
            damaged[at] = replacements[random() % replacements.size()];
        SCOPED_TRACE(::testing::Message() << "damage " << k << " at byte " << at);
        dir.write("orbitas.sal", damaged);
        expect_one_reading(dir);
    }
}

#if !defined(_WIN32)
// A named pipe: read ahead on the input's thread as a file is, with no size known.
TEST(ParallelReading, NamedPipeReadsAsTheFile)
{
    scratch_dir dir;
    generate(dir, "shortest", false, 10, 500, 5);
    const std::string bytes = dir.read("orbitas.sal");
    const child_result from_file = count_in_parallel(dir, "orbitas.sal", {1, 1 << 20});
    ASSERT_EQ(from_file.status, 0);
    const std::string pipe_path = dir.file("pipe");
    ASSERT_EQ(::mkfifo(pipe_path.c_str(), 0600), 0);
    std::thread writer([&] {
        const int fd = ::open(pipe_path.c_str(), O_WRONLY);
        for (std::size_t done = 0; fd >= 0 && done < bytes.size();) {
            const ::ssize_t wrote = ::write(fd, bytes.data() + done, std::min<std::size_t>(bytes.size() - done, 1000));
            if (wrote <= 0)
                break;
            done += static_cast<std::size_t>(wrote);
        }
        if (fd >= 0)
            ::close(fd);
    });
    const child_result from_pipe = count_in_parallel(dir, pipe_path, {3, 4096});
    writer.join();
    EXPECT_EQ(from_pipe.status, 0) << from_pipe.errors;
    EXPECT_EQ(from_pipe.output, from_file.output);
}
#endif

}  // namespace
}  // namespace estados
