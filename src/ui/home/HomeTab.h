// The Home tab's page as the main window builds it from the root store.
#pragma once

#include <memory>

#include <QWidget>

#include "arch/Store.h"
#include "features/app/AppFeature.h"
#include "ui/home/HomePresenter.h"

namespace dictova {

// The permissions and the dictation's recording flag the root feature holds.
HomeInputs homeInputs(const AppFeature::State& state);

// A HomePage over the root store's home child that follows the root's inputs.
std::unique_ptr<QWidget> makeHomeTab(const Store<AppFeature>& store);

}  // namespace dictova
