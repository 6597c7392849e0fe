#include "progress_line.h"

#include "platform.h"
#include "progress_text.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

namespace estados::front {
namespace {

using clock = std::chrono::steady_clock;

/// "More than a moment": a reading that ends sooner shows no line.
constexpr auto first_drawing = std::chrono::milliseconds(500);
constexpr auto redrawing = std::chrono::milliseconds(200);

/// The line as the terminal shows it, shared by the drawing thread and
/// whoever writes on standard error. Made once and never destroyed: the
/// process may end while the thread waits on it.
struct shown_line {
    std::mutex mutex;
    std::condition_variable stop_asked;
    bool stopping = false;
    bool hidden = false;  // for good
    std::size_t width = 0;  // of the text on the terminal now
};

shown_line& line()
{
    static shown_line* const shown = new shown_line;
    return *shown;
}

void write_text(const std::string& text)
{
    std::string_view rest = text;
    while (!rest.empty()) {
        const platform::transfer written = platform::write(platform::standard_error(), rest.data(), rest.size());
        if (written.error != 0 || written.bytes == 0)
            return;  // a terminal that refuses the line loses only the line
        rest.remove_prefix(written.bytes);
    }
}

/// Over the text before it, blanks where the new one is shorter; the mutex held.
void draw(shown_line& shown, const std::string& text)
{
    std::string drawing = "\r" + text;
    if (text.size() < shown.width)
        drawing.append(shown.width - text.size(), ' ').append("\r").append(text);
    write_text(drawing);
    shown.width = text.size();
}

void erase(shown_line& shown)
{
    if (shown.width == 0)
        return;
    write_text("\r" + std::string(shown.width, ' ') + "\r");
    shown.width = 0;
}

}  // namespace

progress_line::progress_line(const std::atomic<std::uint64_t>& bytes, std::uint64_t total, bool wanted)
{
    if (!wanted || !platform::is_terminal(platform::standard_error()))
        return;
    shown_line& shown = line();
    {
        const std::lock_guard<std::mutex> lock(shown.mutex);
        shown.stopping = false;
    }
    drawing_ = std::thread([&bytes, total, &shown] {
        const clock::time_point start = clock::now();
        std::unique_lock<std::mutex> lock(shown.mutex);
        auto wait = first_drawing;
        while (!shown.stop_asked.wait_for(lock, wait, [&] { return shown.stopping; })) {
            wait = redrawing;
            if (shown.hidden)
                continue;
            const std::chrono::duration<double> elapsed = clock::now() - start;
            draw(shown, progress_text(bytes.load(std::memory_order_relaxed), total, elapsed.count()));
        }
        erase(shown);
    });
}

progress_line::~progress_line()
{
    if (!drawing_.joinable())
        return;
    shown_line& shown = line();
    {
        const std::lock_guard<std::mutex> lock(shown.mutex);
        shown.stopping = true;
    }
    shown.stop_asked.notify_all();
    drawing_.join();
}

void hide_progress()
{
    shown_line& shown = line();
    const std::lock_guard<std::mutex> lock(shown.mutex);
    erase(shown);
    shown.hidden = true;
}

}  // namespace estados::front
