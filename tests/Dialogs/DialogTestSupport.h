#pragma once
// Common ground of the dialog suites: a known application title, no
// developer mode unless a test asks for it, and a way to run a class
// operation that opens a modal window while a driver answers it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <functional>

#include "Application.h"
#include "DialogDriver.h"
#include "TempDir.h"

namespace dlgtest {

inline const char* const kTitle = "Проверка диалогов";

class DialogTest : public ::testing::Test {
protected:
  void SetUp() override {
    SetApplicationTitle(kTitle);
    qunsetenv("developer");
    QApplication::clipboard()->clear();
  }
  void TearDown() override { qunsetenv("developer"); }

  // Runs show() while `action` answers the window it opens; fails when none opens.
  template <typename Show>
  auto RunShown(Show show, kstest::ModalDialogDriver::Action action) {
    kstest::ModalDialogDriver driver(std::move(action));
    auto result = show();
    EXPECT_TRUE(driver.Handled()) << "no modal window was opened";
    return result;
  }

  kstest::IsolatedEnvironment FEnvironment;
};

template <typename T>
T* Part(QWidget* window, const char* name) {
  T* part = window->findChild<T*>(name);
  EXPECT_NE(part, nullptr) << "no part " << name;
  return part;
}

}  // namespace dlgtest
