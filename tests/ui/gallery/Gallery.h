// The screenshot gallery: every page of the program rendered from a state fixture into a PNG
// in the build folder (screenshots/gallery/<name>.png), for a person to look at.
//
// A screen adds its pages in a .cpp file of this folder:
//
//     DICTOVA_GALLERY_PAGE(Home_Empty, QSize(720, 560)) {
//         auto store = gallery::fixtureStore<HomeFeature>(HomeFeature::State{...});
//         return std::make_unique<HomePage>(store);
//     }
//
// The name is the picture's file name and part of the test's name, so `ctest -R Home_`
// renders that screen's pages. An invalid size renders the page at its size hint.
//
// The pictures are in English. DICTOVA_GALLERY_LANGUAGE=<code> (one of the interface
// languages: de, ja, th, ...) renders them in that language into screenshots/gallery-<code>/.
#pragma once

#include <QSize>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "arch/Dependencies.h"
#include "arch/MainExecutor.h"
#include "arch/Store.h"
#include "features/app/AppFeature.h"

namespace dictova::gallery {

struct Page {
    std::string name;
    QSize size;
    std::function<std::unique_ptr<QWidget>()> make;
    // The window to photograph when it is not the page itself (an alert, a sheet).
    std::function<QWidget*(QWidget& page)> subject = {};
    // Where the program shows the page: in the main window's page column (a tab's page, or a
    // part of one when it is pictured at its own height), or as a window of its own at the
    // size it gives itself.
    enum class Frame { mainWindow, ownWindow };
    Frame frame = Frame::mainWindow;
};

std::vector<Page>& pages();

struct Registration {
    explicit Registration(Page page) { pages().push_back(std::move(page)); }
};

// The main thread of every gallery store: stores are driven by hand, never by effects.
std::shared_ptr<ManualMainExecutor> galleryMain();

// The application's root store over a home of its own, so it never reads the settings or
// history of whoever runs the gallery, on `tab`.
Store<AppFeature> appStore(AppFeature::ActiveTab tab = AppFeature::ActiveTab::home);

// `content` in a frame with `margin` pixels around it and free room below, as a section
// stands in its page.
std::unique_ptr<QWidget> padded(QWidget* content, int margin = 16);

// The interface language the pictures are taken in: DICTOVA_GALLERY_LANGUAGE, else "en".
std::string galleryLanguage();

// A page made, sized and shown as the gallery photographs it; `subject` is the window the
// picture is taken of (the page itself, or its alert or sheet). Empty when the page made
// nothing.
struct ShownPage {
    std::unique_ptr<QWidget> widget;
    QWidget* subject = nullptr;
};
ShownPage showPage(const Page& page);

// The page as the program shows it: a window of its own at its own size, or the page in the
// main window (700×700) in place of a tab's page. `subject` is the page's window, or its
// alert or sheet.
ShownPage showPageInPlace(const Page& page);

// A store holding `state`, with test dependencies: a page that starts an effect while it is
// photographed fails the test rather than reaching a real service.
template <class Feature>
Store<Feature> fixtureStore(typename Feature::State state) {
    return Store<Feature>(std::move(state), Dependencies::test(), galleryMain());
}

}  // namespace dictova::gallery

#define DICTOVA_GALLERY_PAGE(NAME, SIZE)                                      \
    static std::unique_ptr<QWidget> galleryMake_##NAME();                     \
    static const ::dictova::gallery::Registration galleryRegistration_##NAME{ \
        ::dictova::gallery::Page{#NAME, SIZE, &galleryMake_##NAME}};          \
    static std::unique_ptr<QWidget> galleryMake_##NAME()

// A page that is a window of its own, or a sheet of samples no window shows as it stands,
// pictured at the size it gives itself.
#define DICTOVA_GALLERY_WINDOW(NAME)                                                               \
    static std::unique_ptr<QWidget> galleryMake_##NAME();                                          \
    static const ::dictova::gallery::Registration galleryRegistration_##NAME{                      \
        ::dictova::gallery::Page{                                                                  \
            #NAME, QSize(), &galleryMake_##NAME, {}, ::dictova::gallery::Page::Frame::ownWindow}}; \
    static std::unique_ptr<QWidget> galleryMake_##NAME()
