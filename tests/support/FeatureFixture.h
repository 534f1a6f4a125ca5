// A feature under test in a TestStore: a private home, the shared settings record, and the
// clean-up every such test needs. The derived fixture sets the store's dependencies in
// install() and keeps its fakes as members.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "arch/Shared.h"
#include "arch/TestStore.h"
#include "core/files/Resources.h"
#include "features/shared/SharedKeys.h"
#include "support/TestHome.h"

namespace dictova::testing {

template <class F>
class FeatureFixture : public ::testing::Test {
  protected:
    using State = typename F::State;

    ~FeatureFixture() override {
        Resources::setResourceFolderForTesting(std::nullopt);
        resetSharedValuesForTesting();
    }

    // The store goes before the derived fixture's fakes do: its effects may still call them.
    void TearDown() override { store.reset(); }

    virtual void install(Dependencies& dependencies) = 0;
    // Called with each new store, for the fixture's own settings of it.
    virtual void prepare(TestStore<F>&) {}

    // A store on the fixture's fakes; `more` replaces some of them for one test.
    void makeStore(State initial = State{}, const std::function<void(Dependencies&)>& more = {}) {
        store = std::make_unique<TestStore<F>>(std::move(initial), [&](Dependencies& d) {
            install(d);
            if (more) {
                more(d);
            }
        });
        prepare(*store);
    }

    // The resource folder the code reads its bundled files from: an empty one in the home.
    void useResourceFolder() {
        std::filesystem::create_directories(resources);
        Resources::setResourceFolderForTesting(resources);
    }

    static void setSettings(const std::function<void(DictovaSettings&)>& change) {
        dictovaSettings().withLock(change);
    }
    static DictovaSettings settings() { return dictovaSettings().get(); }

    TestHome home;
    std::filesystem::path resources = home.root() / "resources";
    std::unique_ptr<TestStore<F>> store;
};

}  // namespace dictova::testing
