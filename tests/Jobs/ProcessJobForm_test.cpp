// The job progress window driven as a user would, on a scripted server and a
// driven clock: its layout, what it shows while a job runs, closing when the
// job ends, cancelling, the local-procedure and XML-job uses.
#include <gtest/gtest.h>

#include <QLabel>
#include <algorithm>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include "DialogDriver.h"
#include "JobsFixture.h"
#include "KsMessageBoxFlags.h"
#include "ProcessJob_Form.h"
#include "QtDialogMetrics.h"

namespace {

using kstest::ClickButton;
using kstest::ModalDialogDriver;

// Converts a size given in design pixels to the form's real scale through the form's DesignDpi, so
// layout checks hold at any screen scaling.
int Scaled(int ADesignPixels) { return ScaleFromDesign(ADesignPixels, Tfrm_ProcessAction::DesignDpi); }

class ProcessJobFormTest : public ::testing::Test {
protected:
  kstest::TJobsEnvironment Env;
  // The scripted server: Jobs maps a job ID to the status and result it reports, and it also
  // counts cancel requests and records submitted tasks.
  kstest::TRecordingTransport& Server() { return *Env.Transport; }

  // A job of the manager whose status the fake server reports.
  void AddJob(int32_t AJobID, TNServerJobStatus AStatus = {1, 0, "", 0, 0, ""}) {
    // The default status reports one step with none done, so the job stays running until a test
    // changes it.
    Server().Jobs[AJobID] = {AStatus, "<RESULT/>"};
    // The finish callback does nothing; the tests observe only the window.
    Env.Manager().AddJob(AJobID, TJobFinishedEvent([](const std::string&, std::unique_ptr<Exception>&) {}));
  }
  void Finish(int32_t AJobID) {
    // Done equal to total marks the job as ended. Advancing the driven clock before Tick lets the
    // manager poll the server and pass the end on to the window.
    Server().Jobs[AJobID].Status = {1, 1, "", 0, 0, ""};
    Env.Clock.AdvanceMs(30000);
    Env.Manager().Tick();
  }
  const kstest::TRecordingInteraction& Shown() { return Env.Interaction.Recorder(); }
  // Requires exactly one message dialog, no error dialog, and the given text and icon flags.
  void ExpectOneMessage(const std::string& AText, int AFlags) {
    EXPECT_TRUE(Shown().ErrorDialogs.empty());
    ASSERT_EQ(Shown().Dialogs.size(), 1u);
    EXPECT_EQ(Shown().Dialogs[0].Message, AText);
    EXPECT_EQ(Shown().Dialogs[0].Flags, AFlags);
  }
};

template <typename T>
T* Child(QWidget* AWindow, const char* AName) {
  // A missing child records a failure carrying its name, so the failing panel can be told apart.
  T* child = AWindow->findChild<T*>(AName);
  EXPECT_NE(child, nullptr) << AName;
  return child;
}

TEST_F(ProcessJobFormTest, ClientAreaHoldsExactlyTheVisiblePanels) {
  struct {
    bool Local, Async, Cancellable;
  } cases[] = {{true, true, true}, {false, true, true}, {true, false, false}, {false, true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "local " << c.Local << " async " << c.Async << " cancel " << c.Cancellable);
    Tfrm_ProcessAction form(nullptr, c.Local, c.Async, c.Cancellable);
    form.show();
    // Each panel has at least its design height (more only for a larger font).
    int expected = 0;
    for (auto [name, designHeight] : {std::pair{"PanelTop", 29}, {"pnlExtendedProgressInfo", 58},
                                      {"panelProgress", 29}, {"panelLocal", 59}, {"panelCancelable", 40}}) {
      QWidget* panel = Child<QWidget>(&form, name);
      // Hidden panels are skipped, so the form's height must equal the sum of the visible panels'
      // heights with no gap or margin.
      if (!panel->isVisible()) continue;
      EXPECT_GE(panel->height(), Scaled(designHeight)) << name;
      EXPECT_EQ(panel->width(), form.width()) << name;
      expected += panel->height();
    }
    EXPECT_GE(form.width(), Scaled(427));
    EXPECT_EQ(form.height(), expected);
    EXPECT_EQ(Child<QWidget>(&form, "panelLocal")->isVisible(), c.Local);
    EXPECT_EQ(form.bar_Local->isVisible(), c.Local);
    EXPECT_EQ(form.btn_Background->isVisible(), c.Async);
    EXPECT_EQ(form.btn_Cancel->isVisible(), c.Cancellable);
    EXPECT_EQ(form.btn_Cancel->isEnabled(), c.Cancellable);
    EXPECT_EQ(form.windowTitle(), QString("Выполняется задание ..."));
    EXPECT_EQ(form.lbl_all->text(), QString("Общее выполнение"));
    EXPECT_EQ(form.lbl_local->text(), QString("Подзадача"));
    // The buttons sit at the right edge, 97 x 25 at the design size.
    QPushButton* rightmost = c.Cancellable ? form.btn_Cancel : form.btn_Background;
    // With neither button visible there is no button to place.
    if (c.Async || c.Cancellable) {
      EXPECT_EQ(rightmost->mapTo(&form, QPoint(rightmost->width(), 0)).x(), form.width() - Scaled(8));
      EXPECT_EQ(rightmost->size(), QSize(Scaled(97), Scaled(25)));
    }
  }
}

TEST_F(ProcessJobFormTest, FollowsTheJobAndClosesWithOkWhenItEnds) {
  AddJob(5);
  Tfrm_ProcessAction form(nullptr, true, true, true);
  // The callback runs while ShowJobProgress is inside its modal loop and receives the window that
  // loop shows; Handled reports whether it ran.
  ModalDialogDriver driver([&](QWidget* window) {
    EXPECT_EQ(window, &form);
    Server().Jobs[5].Status = {10, 3, "Расчёт сметы", 4, 1, "Строка 1"};
    Env.Clock.AdvanceMs(30000);
    Env.Manager().Tick();
    EXPECT_EQ(form.lbl_all->text(), QString("Расчёт сметы"));
    EXPECT_EQ(form.lbl_local->text(), QString("Строка 1"));
    EXPECT_EQ(form.bar_All->maximum(), 10);
    EXPECT_EQ(form.bar_All->value(), 3);
    EXPECT_EQ(form.bar_Local->maximum(), 4);
    EXPECT_EQ(form.bar_Local->value(), 1);
    // 3 of 10 is 30%, and 30 s for 3 items is 10 s each, so the 7 left take 70 s, shown as
    // 00:01:10.
    EXPECT_EQ(form.ExtendedProgressInfo(),
              "Обработано: 3/10 (30%)\r\nВремя в обработке: 00:00:30\r\n"
              "Ориентировочное время до завершения обработки: 00:01:10");
    // The text joins lines with "\r\n", but the label must show exactly three lines, each fitting
    // its width.
    const QStringList shownLines = form.lblExtProgInfo->text().split('\n');
    EXPECT_EQ(shownLines.size(), 3);
    for (const QString& line : shownLines)
      EXPECT_LE(QFontMetrics(form.lblExtProgInfo->font()).horizontalAdvance(line), form.lblExtProgInfo->width());
    Finish(5);
  });
  // The job ending closes the window with OK, so the call returns true.
  EXPECT_TRUE(form.ShowJobProgress(5));
  EXPECT_TRUE(driver.Handled());
  // After closing, the window must no longer be subscribed to the manager.
  EXPECT_FALSE(form.Subscribed());
}

TEST_F(ProcessJobFormTest, LongTaskNameWrapsAndTheTopPanelGrows) {
  AddJob(6);
  Tfrm_ProcessAction form(nullptr, false, true, true);
  const std::string name =
      "Переформирование_бюджетной_росписи_главного_распорядителя_бюджетных_средств_по_всем_подведомственным "
      "учреждениям и лицевым счетам за отчётный период";
  ModalDialogDriver driver([&](QWidget*) {
    const int heightBefore = form.height();
    const int topBefore = Child<QWidget>(&form, "PanelTop")->height();
    Server().Jobs[6].Status = {2, 1, name, 0, 0, ""};
    Env.Clock.AdvanceMs(2000);
    Env.Manager().Tick();
    const QString shown = form.lbl_all->text();
    // The line count is the number of inserted breaks plus one.
    const int lines = static_cast<int>(shown.count('\n')) + 1;
    EXPECT_GE(lines, 3);
    QString joined = shown;
    // The first word has no spaces and must be broken mid-word. Spaces are removed before
    // comparing, so breaks that replace a space still match, while any lost or changed character
    // fails.
    EXPECT_EQ(joined.remove('\n').remove(' '), QString::fromStdString(name).remove(' '));
    const int lineHeight = QFontMetrics(form.lbl_all->font()).height();
    EXPECT_EQ(form.lbl_all->height(), lines * lineHeight);
    EXPECT_GE(Child<QWidget>(&form, "PanelTop")->height(), topBefore + (lines - 1) * lineHeight);
    // The form grows by exactly what the top panel grows; the other panels keep their height.
    EXPECT_EQ(form.height() - heightBefore, Child<QWidget>(&form, "PanelTop")->height() - topBefore);
    for (const QString& line : shown.split('\n'))
      EXPECT_LE(QFontMetrics(form.lbl_all->font()).horizontalAdvance(line), form.lbl_all->width());
    ClickButton(&form, "Скрыть");
  });
  // Closing with the hide button still counts as OK.
  EXPECT_TRUE(form.ShowJobProgress(6));
}

TEST_F(ProcessJobFormTest, AcceptedCancelDisablesTheButtonAndWaitsForTheJob) {
  AddJob(7);
  Tfrm_ProcessAction form(nullptr, true, true, true);
  ModalDialogDriver driver([&](QWidget*) {
    ClickButton(&form, "Отмена");
    // One click sends exactly one cancel request.
    EXPECT_EQ(Server().Jobs[7].Cancels, 1);
    // The window stays open until the job actually ends.
    EXPECT_TRUE(form.Cancelling());
    EXPECT_FALSE(form.btn_Cancel->isEnabled());
    EXPECT_TRUE(form.isVisible());
    // The display update keeps the button disabled.
    Env.Clock.AdvanceMs(2000);
    Env.Manager().Tick();
    EXPECT_FALSE(form.btn_Cancel->isEnabled());
    EXPECT_TRUE(form.isVisible());
    Finish(7);
  });
  // The job ending after an accepted cancel returns true and shows no message.
  EXPECT_TRUE(form.ShowJobProgress(7));
  EXPECT_TRUE(Shown().NothingShown());
}

TEST_F(ProcessJobFormTest, CancelWhileTheEndedJobsWindowGoesAwayIsIgnored) {
  AddJob(14);
  Tfrm_ProcessAction form(nullptr, true, true, true);
  ModalDialogDriver driver([&](QWidget* window) {
    // Pressed just as the job ends: it arrives while the window lets its last messages run.
    QTimer::singleShot(0, window, [&form] { ClickButton(&form, "Отмена"); });
    Finish(14);
  });
  EXPECT_TRUE(form.ShowJobProgress(14));
  // The late click sends no cancel request and shows no message.
  EXPECT_EQ(Server().Jobs[14].Cancels, 0);
  EXPECT_TRUE(Shown().NothingShown());
}

TEST_F(ProcessJobFormTest, RefusedCancelSaysTheJobHasEndedAndClosesWithOk) {
  AddJob(8);
  Server().Jobs[8].CancelAccepted = false;
  Tfrm_ProcessAction form(nullptr, true, true, true);
  // Escape acts as cancel on a cancellable window. The server refuses it, and the window closes
  // with OK, showing an information message.
  ModalDialogDriver driver([&](QWidget* window) { kstest::PressKey(window, Qt::Key_Escape); });
  EXPECT_TRUE(form.ShowJobProgress(8));
  ExpectOneMessage("Не удалось отменить задание, так как оно уже завершилось.", MB_ICONINFORMATION);
}

TEST_F(ProcessJobFormTest, FailingCancelIsShownWithTheErrorIconAndCloses) {
  AddJob(9);
  Tfrm_ProcessAction form(nullptr, true, true, true);
  ModalDialogDriver driver([&](QWidget*) {
    // With its jobs cleared, the manager no longer knows job 9, so the cancel fails.
    Env.Manager().ClearJobs();
    ClickButton(&form, "Отмена");
  });
  EXPECT_FALSE(form.ShowJobProgress(9));
  // The failure is shown as "Job cancel error." and the cause, separated by "\r", with the error
  // icon, and the call returns false.
  ExpectOneMessage("Job cancel error.\rInvalid job ID (9)", MB_ICONERROR);
}

TEST_F(ProcessJobFormTest, NonCancellableWindowIgnoresEscapeAndTheTitleBarButton) {
  AddJob(10);
  Tfrm_ProcessAction form(nullptr, true, true, false);
  ModalDialogDriver driver([&](QWidget* window) {
    kstest::PressKey(window, Qt::Key_Escape);
    // Neither Escape nor a close request hides a non-cancellable window, and no cancel is sent.
    window->close();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(Server().Jobs[10].Cancels, 0);
    ClickButton(window, "Скрыть");
  });
  EXPECT_TRUE(form.ShowJobProgress(10));
}

TEST_F(ProcessJobFormTest, AnotherJobEndingLeavesTheWindowOpen) {
  AddJob(11);
  AddJob(12);
  Tfrm_ProcessAction form(nullptr, true, true, true);
  ModalDialogDriver driver([&](QWidget* window) {
    // The manager drops the ended job 12, leaving one job, but the window follows only job 11.
    Finish(12);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(Env.Manager().JobCount(), 1u);
    Finish(11);
  });
  EXPECT_TRUE(form.ShowJobProgress(11));
  EXPECT_TRUE(driver.Handled());
}

TEST_F(ProcessJobFormTest, DestroyedJobManagerClosesTheWindowWithCancel) {
  AddJob(13);
  Tfrm_ProcessAction form(nullptr, true, true, true);
  ModalDialogDriver driver([&](QWidget*) {
    // Deleting the manager closes the window with Cancel. A new manager on the driven clock takes
    // its place for the rest of the test.
    delete GlobalJobManager;
    GlobalJobManager = new TJobManager(Env.Clock.Reader());
  });
  EXPECT_FALSE(form.ShowJobProgress(13));
  EXPECT_FALSE(form.Subscribed());
}

TEST_F(ProcessJobFormTest, JobThatHasAlreadyEndedIsNotShown) {
  Tfrm_ProcessAction form(nullptr, true, true, true);
  // A job the manager doesn't hold counts as already ended: the call returns true without ever
  // showing the window.
  EXPECT_TRUE(form.ShowJobProgress(404));
  EXPECT_FALSE(form.isVisible());
}

TEST_F(ProcessJobFormTest, StartXMLJobReturnsTheResultWithItsWarnings) {
  // The server will number the submitted job 300, so the callback can find it by that ID.
  Server().NextJobID = 300;
  Env.Server.OpenNoBody();
  Tfrm_ProcessAction form(nullptr, false, false, true);
  ModalDialogDriver driver([&](QWidget*) {
    kstest::TFakeJob& job = Server().Jobs.at(300);
    job.Status = {1, 1, "", 0, 0, ""};
    // The result's root holds a WARNINGS element with CDATA text.
    job.Result = "<RESULT total=\"12\"><WARNINGS><![CDATA[Проверьте остатки]]></WARNINGS></RESULT>";
    Env.Clock.AdvanceMs(2000);
    Env.Manager().Tick();
  });
  std::string warnings, hints;
  TXmlNode result = form.StartXMLJob("<CALC action=\"run\"/>", warnings, hints);
  ASSERT_TRUE(result);
  EXPECT_EQ(result.Name(), "RESULT");
  EXPECT_EQ(result.GetAttribute("total"), "12");
  // Each warning is returned followed by "\r\n".
  EXPECT_EQ(warnings, "Проверьте остатки\r\n");
  EXPECT_EQ(hints, "");
  // The task text must reach the server unchanged.
  EXPECT_NE(std::find(Server().Tasks.begin(), Server().Tasks.end(), "<CALC action=\"run\"/>"), Server().Tasks.end());
  EXPECT_TRUE(Shown().NothingShown()) << "warnings are the caller's to show";
}

TEST_F(ProcessJobFormTest, StartXMLJobWithoutASessionObjectIsRefused) {
  // The scope removes the session object for the rest of this test.
  TNServerScope noSession(nullptr);
  Tfrm_ProcessAction form(nullptr, false, false, true);
  std::string warnings, hints;
  try {
    form.StartXMLJob("<CALC action=\"run\"/>", warnings, hints);
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Server connection is not initialized");
  }
  // The refusal comes before any job is registered or the window is shown.
  EXPECT_EQ(Env.Manager().JobCount(), 0u);
  EXPECT_FALSE(form.isVisible());
}

TEST_F(ProcessJobFormTest, StartXMLJobClosedByTheUserEndsSilently) {
  Env.Server.OpenNoBody();
  Tfrm_ProcessAction form(nullptr, false, false, true);
  ModalDialogDriver driver([&](QWidget* window) { kstest::PressKey(window, Qt::Key_Escape); });
  std::string warnings, hints;
  // Closing the window raises EAbort, but the job is not cancelled.
  EXPECT_THROW(form.StartXMLJob("<CALC action=\"run\"/>", warnings, hints), EAbort);
  // The job goes on; its result reaches a callback that no longer has a window.
  ASSERT_EQ(Env.Manager().JobCount(), 1u);
  Server().Jobs.begin()->second.Status = {1, 1, "", 0, 0, ""};
  Env.Clock.AdvanceMs(2000);
  // Ticking after the job ends must not touch the closed window, and the manager drops the job.
  EXPECT_NO_THROW(Env.Manager().Tick());
  EXPECT_EQ(Env.Manager().JobCount(), 0u);
}

TEST_F(ProcessJobFormTest, DoJobModalRunsTheProcedureOnceAndEndsWithItsResult) {
  Tfrm_ProcessAction form(nullptr, false, false, false);
  int calls = 0;
  const int result = form.DoJobModal(
      [&](Tfrm_ProcessAction& frm, const TProcParams& params) {
        ++calls;
        EXPECT_TRUE(frm.isVisible());
        EXPECT_EQ(params.size(), 2u);
        for (int i = 0; i < 3; ++i) frm.incAll(1);
        frm.incLocal(1);
        return mrYes;
      },
      {TVariant(1), TVariant(std::string("два"))}, true, 5);
  // DoJobModal returns whatever the procedure returned, after hiding the window.
  EXPECT_EQ(result, mrYes);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(form.bar_All->maximum(), 5);
  EXPECT_EQ(form.bar_All->value(), 3);
  EXPECT_FALSE(form.isVisible());
}

TEST_F(ProcessJobFormTest, DoJobModalRaisesTheProcedureErrorAfterClosing) {
  Tfrm_ProcessAction form(nullptr, false, false, false);
  // The procedure's exception passes through unchanged in type once the window has closed.
  EXPECT_THROW(form.DoJobModal([](Tfrm_ProcessAction&, const TProcParams&) -> int { throw EConvertError("плохо"); },
                               {}, false, 1),
               EConvertError);
  EXPECT_FALSE(form.isVisible());
  // The form records mrCancel as its result when the procedure fails.
  EXPECT_EQ(form.result(), mrCancel);
}

}  // namespace
