// The info window: one at a time, built anew, its donation link.
#include "app/info_window.h"

#include <QLabel>
#include <QMainWindow>
#include <QTest>

#include "commands/control_ids.h"
#include "tests/ui_test_support.h"
#include "toolkit/toolkit.h"
#include "toolkit/toolkit_qt.h"

namespace {

class InfoWindowTest : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    Pump();
  }
  void OpenInfo() {
    ASSERT_TRUE(ChooseInfoMenuItem());
    ASSERT_TRUE(TkWindowExists(InfoWindow));
  }
};

TEST_F(InfoWindowTest, ShowsNameMakerVersionAndDonationButton) {
  OpenInfo();
  QMainWindow* window = TkWindowWidget(InfoWindow);
  EXPECT_EQ(window->windowTitle().toStdString(), "Info");
  EXPECT_EQ(TkInnerWidth(InfoWindow), 200);
  EXPECT_EQ(TkInnerHeight(InfoWindow), 160);
  EXPECT_EQ(window->minimumSize(), window->maximumSize());  // not sizable
  EXPECT_EQ(window->parentWidget(), nullptr);
  EXPECT_FALSE(window->isModal());

  auto* text = static_cast<QLabel*>(TkWidget(InfoTextLabel));
  EXPECT_EQ(text->geometry(), QRect(16, 16, 168, 80));
  EXPECT_EQ(text->text().toStdString(),
            "Varlona\nVarlona-Projekt\nwww.varlona.example.org\n\nV 1.2.0");
  EXPECT_TRUE(text->alignment() & Qt::AlignHCenter);

  EXPECT_EQ(TkX(DonationImage), 51);
  EXPECT_EQ(TkY(DonationImage), 108);
  EXPECT_EQ(TkWidth(DonationImage), 98);
  EXPECT_EQ(TkHeight(DonationImage), 26);
  EXPECT_EQ(TkGetTooltip(DonationImage), "Danke!");
}

TEST_F(InfoWindowTest, ChoosingInfoTwiceKeepsOneWindow) {
  OpenInfo();
  QMainWindow* first = TkWindowWidget(InfoWindow);
  first->setObjectName("first");
  EXPECT_TRUE(ChooseInfoMenuItem());
  EXPECT_EQ(TkWindowWidget(InfoWindow)->objectName().toStdString(), "first");
}

TEST_F(InfoWindowTest, ClosedAndOpenedAgainItIsBuiltAnew) {
  OpenInfo();
  TkWindowWidget(InfoWindow)->setObjectName("first");
  TkWindowWidget(InfoWindow)->close();
  EXPECT_TRUE(Pump());
  EXPECT_FALSE(TkWindowExists(InfoWindow));
  EXPECT_FALSE(TkControlExists(DonationImage));
  OpenInfo();
  EXPECT_NE(TkWindowWidget(InfoWindow)->objectName().toStdString(), "first");
  EXPECT_TRUE(TkControlExists(DonationImage));
}

TEST_F(InfoWindowTest, DonationButtonOpensItsPageOnLeftClicksOnly) {
  OpenInfo();
  QWidget* image = TkWidget(DonationImage);
  QTest::mouseClick(image, Qt::RightButton);
  QTest::mouseEvent(QTest::MouseDClick, image, Qt::RightButton, {}, QPoint(5, 5));
  Pump();
  EXPECT_TRUE(OpenedUrls.empty());
  QTest::mouseClick(image, Qt::LeftButton);
  QTest::mouseEvent(QTest::MouseDClick, image, Qt::LeftButton, {}, QPoint(5, 5));
  Pump();
  EXPECT_EQ(OpenedUrls, (std::vector<std::string>{DonationUrl, DonationUrl}));
}

TEST_F(InfoWindowTest, MainWindowWorksWhileItIsOpen) {
  OpenInfo();
  TkClearItems(LogView);
  Press(CloseButton);
  Press(ReadButton);
  EXPECT_EQ(LogTexts(), std::vector<std::string>{"Port geschlossen."});
  EXPECT_EQ(ShownBoxes, (std::vector<ShownBox>{{"Hinweis", "Bitte zuerst den Port öffnen."}}));
  EXPECT_TRUE(TkWindowExists(InfoWindow));
}

TEST_F(InfoWindowTest, ClosingTheMainWindowEndsTheProgramWithTheInfoWindowOpen) {
  OpenInfo();
  TkWindowWidget(MainWindow)->close();
  EXPECT_FALSE(Pump());
}

}  // namespace
