/*
 * Keeps an in-memory list of the desktop entries found in the applications folders and rescans
 * when inotify reports a change there. A refresh starts a worker thread that sets the folder
 * watches, scans without holding the lock and then swaps in the new list; subscribers are told
 * through the main executor. Look-ups copy entries out under the same mutex, so they do not wait
 * for the disk. At most one scan runs at a time, and the index joins its worker before it closes
 * the inotify descriptor.
 */
#include "platform/desktop/ApplicationIndex.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "core/log/DictovaLog.h"

namespace dictova::desktop {

namespace {

// Desktop entries are a few kilobytes; anything far larger is no entry of an application.
constexpr std::uintmax_t maximumEntryBytes = 1024 * 1024;

// Changes ASCII letters only, whatever the locale, so the bytes of UTF-8 characters pass through
// untouched.
std::string lowered(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(), [](unsigned char c) {
        return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
    });
    return result;
}

std::string withoutDesktopSuffix(std::string text) {
    constexpr std::string_view suffix = ".desktop";
    // The strict comparison leaves a bare ".desktop" as it is instead of making it empty.
    if (text.size() > suffix.size() &&
        text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0) {
        text.resize(text.size() - suffix.size());
    }
    return text;
}

// None for a file that is missing, too large or cannot be opened; an empty file gives an empty
// string. The size is checked before any content is read.
std::optional<std::string> readEntry(const std::filesystem::path& file) {
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    if (error || size > maximumEntryBytes) {
        return std::nullopt;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The comparison is case-sensitive, and a file named just ".desktop" has no extension to
// std::filesystem, so it does not count.
bool isDesktopFile(const std::filesystem::path& path) {
    return path.extension() == ".desktop";
}

}  // namespace

// The state shared by the index, its worker and the callbacks given to the executor. Callbacks
// hold it weakly, so one that runs after the index is gone does nothing. `folders`, `executor` and
// `inotify` are set before the first refresh and need no lock while the worker runs.
struct ApplicationIndex::Inner : std::enable_shared_from_this<Inner> {
    std::vector<std::filesystem::path> folders;
    std::shared_ptr<MainExecutor> executor;

    // Guards the list, the four flags below it and `worker`.
    mutable std::mutex mutex;
    std::vector<DesktopEntry> applications;  // guarded by mutex
    // Stays true once the first scan has stored its list, which tells an empty index from one not
    // read yet.
    bool loaded = false;
    bool scanning = false;
    // A refresh was asked for during a scan. Being a flag and not a count, it turns three requests
    // during one scan into a single further pass.
    bool again = false;
    bool stopping = false;
    std::thread worker;

    Subscribers<> subscribers;
    int inotify = -1;
    std::unique_ptr<MainExecutor::Watch> watch;

    // Watches each folder and its subfolders, or the nearest existing ancestor of a folder
    // that does not exist yet, so that a folder made later is seen. Adding a watch twice keeps one.
    void watchFolders() const {
        if (inotify < 0) {
            return;
        }
        // Reading and opening files are not in this mask, so the scan does not trigger itself.
        // IN_CLOSE_WRITE reports a file once its writer has closed it.
        constexpr uint32_t events = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                    IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;
        for (const auto& folder : folders) {
            std::error_code error;
            if (!std::filesystem::is_directory(folder, error)) {
                auto ancestor = folder.parent_path();
                // If both share and applications are missing from
                // /home/u/.local/share/applications, the watch goes on /home/u/.local. Creating
                // share there causes a rescan, which comes through here again and moves on to
                // share. The root is its own parent, which ends the loop.
                while (!std::filesystem::is_directory(ancestor, error) &&
                       ancestor != ancestor.parent_path()) {
                    ancestor = ancestor.parent_path();
                }
                ::inotify_add_watch(inotify, ancestor.c_str(), IN_CREATE | IN_MOVED_TO);
                continue;
            }
            ::inotify_add_watch(inotify, folder.c_str(), events);
            for (std::filesystem::recursive_directory_iterator
                     it(folder, std::filesystem::directory_options::skip_permission_denied, error),
                 end;
                 !error && it != end; it.increment(error)) {
                std::error_code kind;
                if (it->is_directory(kind)) {
                    ::inotify_add_watch(inotify, it->path().c_str(), events);
                }
            }
        }
    }

    void run() {
        for (;;) {
            // The watches come before the scan: a file changed while the scan runs then raises an
            // event and leads to another pass, where the opposite order could miss it.
            watchFolders();
            auto next = scan(folders);
            std::unique_lock lock(mutex);
            // The first pass counts as a change even when it finds no applications, since `loaded`
            // was still false.
            const bool changed = !loaded || next != applications;
            applications = std::move(next);
            loaded = true;
            // `again` is read and `scanning` cleared under one lock, so a refresh either gets its
            // further pass here or finds `scanning` false and starts a new worker.
            if (again && !stopping) {
                again = false;
                continue;
            }
            scanning = false;
            lock.unlock();
            if (changed) {
                // Subscribers are called from the executor, not from the worker, and without the
                // mutex held, so they may call applications() or find().
                executor->post([weak = weak_from_this()] {
                    if (auto self = weak.lock()) {
                        self->subscribers.notify();
                    }
                });
            }
            return;
        }
    }

    void refresh() {
        std::unique_lock lock(mutex);
        if (stopping) {
            return;
        }
        if (scanning) {
            again = true;
            return;
        }
        // Set before the lock is released, so another refresh during the join below only sets
        // `again` and does not start a second worker.
        scanning = true;
        // The previous thread has to be joined before `worker` is assigned again, because
        // assigning to a joinable std::thread ends the program. The join happens without the lock
        // so that readers are not held up.
        std::thread finished = std::move(worker);
        lock.unlock();
        if (finished.joinable()) {
            finished.join();  // it ended its work before clearing `scanning`
        }
        lock.lock();
        // The worker holds a plain pointer: the index joins it before this goes away.
        worker = std::thread([this] { run(); });
    }

    void drainEvents() {
        alignas(inotify_event) char buffer[4096];
        bool any = false;
        for (;;) {
            // The descriptor is non-blocking, so once the queue is empty read() fails and ends the
            // loop. The events are not decoded: whatever they say, one full rescan follows.
            const ssize_t got = ::read(inotify, buffer, sizeof buffer);
            if (got <= 0) {
                break;
            }
            any = true;
        }
        if (any) {
            refresh();
        }
    }
};

std::vector<std::filesystem::path> ApplicationIndex::applicationFolders(
    const EnvironmentLookup& lookup) {
    std::vector<std::filesystem::path> folders;
    // Keeps the order of the data folders, which scan() treats as their precedence.
    for (const auto& dataFolder : xdgDataFolders(lookup)) {
        folders.push_back(dataFolder / "applications");
    }
    return folders;
}

std::vector<DesktopEntry> ApplicationIndex::scan(
    const std::vector<std::filesystem::path>& folders) {
    std::set<std::string> seen;
    std::vector<DesktopEntry> shown;
    for (const auto& folder : folders) {
        std::error_code error;
        if (!std::filesystem::is_directory(folder, error)) {
            continue;
        }
        // Within one folder, sorted paths make the result independent of directory order.
        std::vector<std::filesystem::path> files;
        for (std::filesystem::recursive_directory_iterator
                 it(folder, std::filesystem::directory_options::skip_permission_denied, error),
             end;
             !error && it != end; it.increment(error)) {
            std::error_code kind;
            if (isDesktopFile(it->path()) && it->is_regular_file(kind)) {
                files.push_back(it->path());
            }
        }
        std::sort(files.begin(), files.end());
        for (const auto& file : files) {
            std::string id = desktopFileId(folder, file);
            // The first folder that has an id decides it, also when it hides the entry.
            if (!seen.insert(lowered(id)).second) {
                continue;
            }
            const auto text = readEntry(file);
            // The id is already in `seen` here, so a file that cannot be read still keeps later
            // folders from supplying that id.
            if (!text) {
                continue;
            }
            if (auto entry = parseDesktopEntry(*text, std::move(id)); entry && entry->shown) {
                shown.push_back(std::move(*entry));
            }
        }
    }
    // Sorts by name without regard to ASCII case; the id settles equal names, so the order is the
    // same from scan to scan and an unchanged set of files compares equal in run().
    std::sort(shown.begin(), shown.end(), [](const DesktopEntry& a, const DesktopEntry& b) {
        const auto left = lowered(a.name);
        const auto right = lowered(b.name);
        return left != right ? left < right : a.id < b.id;
    });
    return shown;
}

ApplicationIndex::ApplicationIndex(std::vector<std::filesystem::path> folders,
                                   std::shared_ptr<MainExecutor> executor)
    : inner_(std::make_shared<Inner>()) {
    inner_->folders = std::move(folders);
    inner_->executor = std::move(executor);
    inner_->inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // Without inotify the index still loads, but it then changes only when refresh() is called.
    if (inner_->inotify < 0) {
        DictovaLog::app().error("Cannot watch the applications folders: errno %d", errno);
    } else {
        inner_->watch =
            inner_->executor->watchReadable(inner_->inotify, [weak = std::weak_ptr(inner_)] {
                if (auto inner = weak.lock()) {
                    inner->drainEvents();
                }
            });
    }
    // Comes last because the worker uses the folders, the executor and the descriptor at once. The
    // constructor does not wait for the scan, so the list is empty until the worker stores it.
    inner_->refresh();
}

ApplicationIndex::~ApplicationIndex() {
    std::thread worker;
    {
        std::lock_guard lock(inner_->mutex);
        inner_->stopping = true;
        // Moved out so that the join happens without the mutex, which the worker needs to finish.
        // `stopping` keeps it from starting another pass, but a scan under way is waited for.
        worker = std::move(inner_->worker);
    }
    if (worker.joinable()) {
        worker.join();
    }
    // The executor must stop watching the descriptor before it is closed, since its number could
    // be reused for another file.
    inner_->watch.reset();
    if (inner_->inotify >= 0) {
        ::close(inner_->inotify);
        inner_->inotify = -1;
    }
}

ApplicationIndex& ApplicationIndex::shared() {
    // Never destroyed: its folder watch belongs to the main loop, which is gone by the time
    // static destructors run.
    static ApplicationIndex* index =
        std::make_unique<ApplicationIndex>(applicationFolders()).release();
    return *index;
}

std::vector<DesktopEntry> ApplicationIndex::applications() const {
    std::lock_guard lock(inner_->mutex);
    return inner_->applications;
}

bool ApplicationIndex::isLoaded() const {
    std::lock_guard lock(inner_->mutex);
    return inner_->loaded;
}

std::optional<DesktopEntry> ApplicationIndex::find(std::string_view identifier) const {
    // Lowering comes first, so "Editor.DESKTOP" also loses its suffix and becomes "editor".
    const std::string wanted = withoutDesktopSuffix(lowered(identifier));
    if (wanted.empty()) {
        return std::nullopt;
    }
    std::lock_guard lock(inner_->mutex);
    // Ids are compared across the whole list before window classes, so an entry whose id matches
    // wins over an earlier one that matches only by StartupWMClass. The entry is returned as a
    // copy, which stays valid after a rescan.
    for (const auto& entry : inner_->applications) {
        if (lowered(entry.id) == wanted) {
            return entry;
        }
    }
    for (const auto& entry : inner_->applications) {
        if (!entry.startupWMClass.empty() && lowered(entry.startupWMClass) == wanted) {
            return entry;
        }
    }
    return std::nullopt;
}

std::optional<DesktopEntry> ApplicationIndex::findFirst(
    std::span<const std::string> identifiers) const {
    // The order of the identifiers is their preference: a window class match for the first one
    // beats an id match for the second.
    for (const auto& identifier : identifiers) {
        if (auto entry = find(identifier)) {
            return entry;
        }
    }
    return std::nullopt;
}

Subscription ApplicationIndex::subscribe(std::function<void()> onChange) const {
    return inner_->subscribers.add(std::move(onChange));
}

void ApplicationIndex::refresh() {
    inner_->refresh();
}

}  // namespace dictova::desktop
