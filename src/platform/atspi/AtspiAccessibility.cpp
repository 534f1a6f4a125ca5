/*
 * Puts text into the focused field of another application over the AT-SPI accessibility bus,
 * either directly through its editable text interface or by clicking Paste in its Edit menu. Both
 * public calls take the mutex, then hand their work to one thread that runs a private GLib main
 * loop, and block until it is done. There the bus is connected on first use, candidate
 * applications are chosen, and a bounded tree search finds the node to act on. References and
 * errors from libatspi are held in small owners, so an early return releases them.
 */
#include "platform/atspi/AtspiAccessibility.h"

#include <atspi/atspi.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <future>
#include <string_view>
#include <utility>

namespace dictova {
namespace {

// Large applications have deep trees; a search gives up rather than hold the paste up.
constexpr int kNodeBudget = 4000;
// Counted from 0 at the children of the search root: nodes at depth 40 are still tested, but their
// children are not fetched.
constexpr int kDepthLimit = 40;
// Bounds a single call to an application, not a whole search, which makes several calls for each
// node it visits.
constexpr int kCallTimeoutMs = 1500;

// Owns one reference of a GObject handed out by libatspi.
template <class T>
class Ref {
  public:
    Ref() = default;
    explicit Ref(T* object) : object_(object) {}
    Ref(Ref&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    // Swaps instead of releasing: the object held before goes to the other Ref and is released
    // when that one is destroyed, at the end of the statement for a temporary.
    Ref& operator=(Ref&& other) noexcept {
        std::swap(object_, other.object_);
        return *this;
    }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    ~Ref() {
        if (object_ != nullptr) {
            g_object_unref(object_);
        }
    }
    T* get() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }

  private:
    T* object_ = nullptr;
};

// Collects a GError and frees it.
class Error {
  public:
    ~Error() { g_clear_error(&error_); }
    // GLib wants a null error going into a call, so the previous one is freed first. One Error can
    // thus serve several calls in a row, and failed() speaks only of the latest.
    GError** out() {
        g_clear_error(&error_);
        return &error_;
    }
    bool failed() const { return error_ != nullptr; }
    std::string message() const { return error_ != nullptr ? error_->message : ""; }

  private:
    GError* error_ = nullptr;
};

// A node that gives no state set counts as not having the state.
bool hasState(AtspiAccessible* accessible, AtspiStateType state) {
    Ref<AtspiStateSet> states(atspi_accessible_get_state_set(accessible));
    return states && atspi_state_set_contains(states.get(), state);
}

std::string nameOf(AtspiAccessible* accessible) {
    Error error;
    gchar* name = atspi_accessible_get_name(accessible, error.out());
    std::string result = name != nullptr ? name : "";
    g_free(name);
    return result;
}

AtspiRole roleOf(AtspiAccessible* accessible) {
    Error error;
    return atspi_accessible_get_role(accessible, error.out());
}

// Fetches the direct children, one call for each. A child that cannot be fetched is left out, so a
// position in the result need not be the child's index in its parent.
std::vector<Ref<AtspiAccessible>> childrenOf(AtspiAccessible* accessible) {
    std::vector<Ref<AtspiAccessible>> children;
    Error error;
    const gint count = atspi_accessible_get_child_count(accessible, error.out());
    // A node with more than 2000 children is treated like one without any, which keeps huge lists
    // and tables from using up the time; exactly 2000 are still read.
    if (error.failed() || count <= 0 || count > 2000) {
        return children;
    }
    for (gint index = 0; index < count; ++index) {
        if (AtspiAccessible* child =
                atspi_accessible_get_child_at_index(accessible, index, error.out())) {
            children.emplace_back(child);
        }
    }
    return children;
}

// Depth-first, within the budget: the first node `matches` accepts.
Ref<AtspiAccessible> search(AtspiAccessible* root,
                            const std::function<bool(AtspiAccessible*)>& matches, int& budget,
                            int depth = 0) {
    for (auto& child : childrenOf(root)) {
        // The budget is shared by reference through the whole recursion: 4000 allows 4000 nodes to
        // be tested. Once it is below zero, each enclosing loop ends at its next child too.
        if (--budget < 0) {
            return {};
        }
        if (matches(child.get())) {
            // The child is an element of the temporary vector, so it must be moved out to outlive
            // it; its siblings are released.
            return std::move(child);
        }
        if (depth < kDepthLimit) {
            if (auto found = search(child.get(), matches, budget, depth + 1)) {
                return found;
            }
        }
    }
    return {};
}

// The applications to look in: the one with the given process, else those with an active
// window. Our own process is never one of them.
std::vector<Ref<AtspiAccessible>> candidateApplications(std::optional<int> processId) {
    std::vector<Ref<AtspiAccessible>> chosen;
    Ref<AtspiAccessible> desktop(atspi_get_desktop(0));
    if (!desktop) {
        return chosen;
    }
    auto applications = childrenOf(desktop.get());
    const auto self = static_cast<guint>(::getpid());
    // A process that is found is the only candidate, with or without an active window. One that is
    // not on the desktop falls through to the active windows below.
    if (processId) {
        for (auto& application : applications) {
            Error error;
            if (atspi_accessible_get_process_id(application.get(), error.out()) ==
                static_cast<guint>(*processId)) {
                chosen.push_back(std::move(application));
                return chosen;
            }
        }
    }
    for (auto& application : applications) {
        Error error;
        if (atspi_accessible_get_process_id(application.get(), error.out()) == self) {
            continue;
        }
        for (auto& window : childrenOf(application.get())) {
            if (hasState(window.get(), ATSPI_STATE_ACTIVE)) {
                // One active window is enough. The break matters: the application has been moved
                // from and must not be pushed a second time.
                chosen.push_back(std::move(application));
                break;
            }
        }
    }
    return chosen;
}

// Each application gets a full budget, so a large one does not take nodes from the next.
Ref<AtspiAccessible> focusedElement(AtspiAccessible* application) {
    int budget = kNodeBudget;
    return search(
        application, [](AtspiAccessible* node) { return hasState(node, ATSPI_STATE_FOCUSED); },
        budget);
}

// What the toolkit counts in the length of an inserted text: Qt cuts the text to that many
// UTF-16 units, the ATK toolkits (GTK, Firefox) to that many bytes.
gint insertLength(AtspiAccessible* application, const std::string& text) {
    Error error;
    gchar* toolkit = atspi_accessible_get_toolkit_name(application, error.out());
    const bool qt = toolkit != nullptr && std::string_view(toolkit) == "Qt";
    g_free(toolkit);
    if (!qt) {
        return static_cast<gint>(text.size());
    }
    // For example, "é" is 2 bytes but 1 unit, and an emoji outside the basic plane is 4 bytes but
    // 2 units. The converted text is dropped; only its length is wanted.
    glong units = 0;
    gunichar2* utf16 = g_utf8_to_utf16(text.c_str(), -1, nullptr, &units, nullptr);
    g_free(utf16);
    return static_cast<gint>(units);
}

}  // namespace

AtspiAccessibility::AtspiAccessibility() {
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    thread_ = std::thread([this] {
        // Makes this context the default for the thread, so asynchronous GLib work started by a
        // task is dispatched by this loop.
        g_main_context_push_thread_default(context_);
        g_main_loop_run(loop_);
        g_main_context_pop_thread_default(context_);
    });
}

AtspiAccessibility::~AtspiAccessibility() {
    // Quit from inside the loop: a quit before the thread has started its loop would be
    // forgotten, and the loop would then run for ever.
    GSource* quit = g_idle_source_new();
    g_source_set_callback(
        quit,
        [](gpointer loop) {
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            return G_SOURCE_REMOVE;
        },
        loop_, nullptr);
    g_source_attach(quit, context_);
    // The context holds its own reference once the source is attached.
    g_source_unref(quit);
    // The thread uses both the loop and the context until it ends, so they are released only after
    // the join.
    thread_.join();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
}

// Runs the task on the loop's thread and returns when it has finished, so tasks may capture the
// caller's locals by reference. A task posted before the loop has started waits in the context
// until it does.
void AtspiAccessibility::runOnThread(const std::function<void()>& task) {
    struct Call {
        const std::function<void()>* task;
        std::promise<void> done;
    } call{&task, {}};
    auto finished = call.done.get_future();
    g_main_context_invoke(
        context_,
        [](gpointer data) -> gboolean {
            auto* call = static_cast<Call*>(data);
            (*call->task)();
            call->done.set_value();
            return G_SOURCE_REMOVE;
        },
        &call);
    // The call record lives on this stack frame and the callback points into it, so the frame must
    // not be left before the promise is fulfilled.
    finished.wait();
}

// Must run on the loop's thread. The first outcome, success or failure, is kept in connected_ and
// returned from then on.
bool AtspiAccessibility::connectOnThread() {
    if (connected_) {
        return *connected_;
    }
    // Without a session bus libdbus would start one of its own; there is no registry then
    // anyway.
    const char* session = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const char* direct = std::getenv("AT_SPI_BUS_ADDRESS");
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code ignored;
    // Any one of the three is enough, and an empty variable counts as unset. The error code
    // overload keeps an unreadable runtime folder from throwing.
    const bool haveBus = (session != nullptr && *session != '\0') ||
                         (direct != nullptr && *direct != '\0') ||
                         (runtime != nullptr &&
                          std::filesystem::exists(std::filesystem::path(runtime) / "bus", ignored));
    // atspi_init returns 0 on success and 1 when it was already initialised, so both pass. Without
    // a bus the chain stops before libatspi is touched.
    connected_ = haveBus && atspi_init() <= 1 && atspi_get_a11y_bus() != nullptr;
    if (*connected_) {
        // Has libatspi deliver its bus traffic on the private loop instead of the default context.
        // The second timeout, 3000 ms, is the longer allowance for applications that have just
        // started.
        atspi_set_main_context(context_);
        atspi_set_timeout(kCallTimeoutMs, kCallTimeoutMs * 2);
    }
    return *connected_;
}

// Returns nothing on success, otherwise the step that failed. The text replaces the first
// selection, or goes in at the caret when nothing is selected.
std::optional<PasteError> AtspiAccessibility::insertText(const std::string& text,
                                                         std::optional<int> processId) {
    std::lock_guard lock(mutex_);
    std::optional<PasteError> result;
    runOnThread([&] {
        if (!connectOnThread()) {
            result = PasteError::systemWideElementCreationFailed;
            return;
        }
        // Declared inside the task so that the references are dropped on the loop's thread. The
        // owner is kept beside the element because the length to pass later depends on its
        // toolkit.
        Ref<AtspiAccessible> element;
        Ref<AtspiAccessible> owner;
        for (auto& application : candidateApplications(processId)) {
            if ((element = focusedElement(application.get()))) {
                owner = std::move(application);
                break;
            }
        }
        if (!element) {
            result = PasteError::focusedElementNotFound;
            return;
        }
        // Both are needed: one changes the text, the other tells where the selection and the caret
        // are.
        Ref<AtspiEditableText> editable(atspi_accessible_get_editable_text_iface(element.get()));
        Ref<AtspiText> textInterface(atspi_accessible_get_text_iface(element.get()));
        if (!editable || !textInterface) {
            result = PasteError::elementDoesNotSupportTextEditing;
            return;
        }
        Error error;
        gint position = 0;
        const gint selections = atspi_text_get_n_selections(textInterface.get(), error.out());
        if (!error.failed() && selections > 0) {
            AtspiRange* range = atspi_text_get_selection(textInterface.get(), 0, error.out());
            if (range != nullptr) {
                // With a selection from 3 to 8, the five characters are deleted and the text goes
                // in at 3. An empty range, 5 to 5, deletes nothing and only gives the position.
                position = range->start_offset;
                const gint end = range->end_offset;
                g_free(range);
                if (end > position &&
                    !atspi_editable_text_delete_text(editable.get(), position, end, error.out())) {
                    result = PasteError::failedToInsertText;
                    return;
                }
            }
        } else {
            position = atspi_text_get_caret_offset(textInterface.get(), error.out());
            // Without a usable caret the text is appended at the end.
            if (error.failed() || position < 0) {
                position = atspi_text_get_character_count(textInterface.get(), error.out());
            }
        }
        const gboolean inserted = atspi_editable_text_insert_text(
            editable.get(), position, text.c_str(), insertLength(owner.get(), text), error.out());
        if (!inserted || error.failed()) {
            result = PasteError::failedToInsertText;
        }
    });
    return result;
}

// Returns true only when the item's action reported success. The error text is set only when an
// item was found but could not be clicked; in the other cases it is left as it was.
bool AtspiAccessibility::menuPaste(std::optional<int> processId, std::string& error) {
    std::lock_guard lock(mutex_);
    bool clicked = false;
    runOnThread([&] {
        if (!connectOnThread()) {
            return;
        }
        // Role and name must both match, the name exactly. The role is asked first, which saves
        // the name call for most nodes.
        auto named = [](AtspiRole role, const char* name) {
            return [role, name](AtspiAccessible* node) {
                return roleOf(node) == role && nameOf(node) == name;
            };
        };
        for (auto& application : candidateApplications(processId)) {
            int budget = kNodeBudget;
            Ref<AtspiAccessible> edit =
                search(application.get(), named(ATSPI_ROLE_MENU, "Edit"), budget);
            if (!edit) {
                continue;
            }
            int inner = kNodeBudget;
            Ref<AtspiAccessible> item;
            // Some applications have a Paste submenu inside Edit, so an item in there is
            // preferred; otherwise any Paste item under Edit will do. Each search starts with its
            // own budget, since a search uses up the one it is given.
            if (Ref<AtspiAccessible> submenu =
                    search(edit.get(), named(ATSPI_ROLE_MENU, "Paste"), inner)) {
                int innermost = kNodeBudget;
                item = search(submenu.get(), named(ATSPI_ROLE_MENU_ITEM, "Paste"), innermost);
            }
            if (!item) {
                inner = kNodeBudget;
                item = search(edit.get(), named(ATSPI_ROLE_MENU_ITEM, "Paste"), inner);
            }
            // Either state is enough to count as clickable. From here on the task ends with this
            // application: later candidates are tried only while no Edit menu has been found.
            if (!item || !(hasState(item.get(), ATSPI_STATE_ENABLED) ||
                           hasState(item.get(), ATSPI_STATE_SENSITIVE))) {
                return;
            }
            Ref<AtspiAction> action(atspi_accessible_get_action_iface(item.get()));
            Error failure;
            if (action && atspi_action_do_action(action.get(), 0, failure.out()) &&
                !failure.failed()) {
                clicked = true;
            } else {
                error = failure.failed() ? failure.message() : "the Paste item cannot be clicked";
            }
            return;
        }
    });
    return clicked;
}

}  // namespace dictova
