// q-i residence table the fast hand-written way: read() into a large buffer,
// split each line on blanks, std::from_chars (libstdc++'s correctly rounded,
// Eisel-Lemire based parser) for a, e and i only; no other value is checked.
// It is what a user who needs the tables fast would write by hand: no
// free-format rules (commas, nulls, repeats, slashes, records over lines), no
// D exponents, the four unused values of a record never looked at, no failure
// report beyond "bad record".
//
// Usage: perinc_fromchars [FILE]   (default orbitas.sal); the table goes to stdout.
// Built with -DPEER_SPLITS_ON_SEPARATORS=1 it also passes over commas and
// semicolons, for layouts whose values stand apart by ", " or ";".
// Cells: q = a(1 - e) in 0.1 AU (61, the last open at the top), i in 10 degrees
// (18, 180 in the last); identifiers 9 and below skipped; double arithmetic.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#ifndef PEER_SPLITS_ON_SEPARATORS
#define PEER_SPLITS_ON_SEPARATORS 0
#endif

static long long ndat[61][18];

static inline const char* skip_blanks(const char* p, const char* end)
{
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\r' ||
                       (PEER_SPLITS_ON_SEPARATORS && (*p == ',' || *p == ';')))) ++p;
    return p;
}

int main(int argc, char** argv)
{
    const char* path = argc > 1 ? argv[1] : "orbitas.sal";
    int fd = open(path, O_RDONLY);
    if (fd < 0) { std::perror(path); return 2; }
    const size_t block = 1 << 20;
    std::vector<char> buf(2 * block + 1);
    size_t have = 0;
    bool eof = false;
    int header_lines = 2;
    long pending = 0;  // body records left in the current block
    for (;;) {
        if (!eof) {
            ssize_t n = read(fd, buf.data() + have, buf.size() - 1 - have);
            if (n < 0) { std::perror("read"); return 2; }
            if (n == 0) eof = true;
            have += size_t(n);
        }
        const char* p = buf.data();
        const char* end = p + have;
        for (;;) {
            const char* nl = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
            if (!nl) { if (!eof) break; if (p == end) break; nl = end; }
            const char* q = p;
            if (header_lines > 0) { --header_lines; }
            else if (pending == 0) {
                q = skip_blanks(q, nl);
                if (q < nl) {
                    double t; q = skip_blanks(std::from_chars(q, nl, t).ptr, nl);
                    long n = 0; auto r = std::from_chars(q, nl, n);
                    if (r.ec != std::errc()) { std::fputs("bad block header\n", stderr); return 2; }
                    pending = n > 0 ? n : 0;
                }
            } else {
                q = skip_blanks(q, nl);
                int id = 0; auto r = std::from_chars(q, nl, id); q = skip_blanks(r.ptr, nl);
                double a, e, i;
                auto ra = std::from_chars(q, nl, a); q = skip_blanks(ra.ptr, nl);
                auto re = std::from_chars(q, nl, e); q = skip_blanks(re.ptr, nl);
                auto ri = std::from_chars(q, nl, i);
                if (r.ec != std::errc() || ra.ec != std::errc() || re.ec != std::errc() || ri.ec != std::errc()) {
                    std::fputs("bad body record\n", stderr); return 2;
                }
                --pending;
                if (id > 9) {
                    double s = (1.0 - e) * a * 10.0, si = i / 10.0;
                    if (s > -1.0 && si > -1.0 && i <= 180.0) {
                        int iq = s >= 60.0 ? 60 : int(s);
                        int ii = int(si); if (ii > 17) ii = 17;
                        ++ndat[iq][ii];
                    }
                }
            }
            p = nl + 1;
            if (nl == end) break;
        }
        if (eof) break;
        have = size_t(end - p);
        std::memmove(buf.data(), p, have);
    }
    std::printf("      q         i            N\r\n");
    for (int a = 0; a < 61; ++a)
        for (int b = 0; b < 18; ++b)
            std::printf("%10.3f%10.3f%10lld\r\n", 0.05 + 0.1 * a, 5.0 + 10.0 * b, ndat[a][b]);
    return 0;
}
