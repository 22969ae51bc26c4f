// The printer list is the print system's queues plus the PDF output, so a
// workstation without any queue still has a printer.

#include <algorithm>

#include <QPrinterInfo>
#include <QStringList>
#include <gtest/gtest.h>

#include "platform/print/PrinterList.h"
#include "platform/ui/UiTest.h"

namespace {

using PrinterListTest = ui::test::FormTest;

TEST_F(PrinterListTest, HoldsEveryQueueOnceAndThePdfOutputLast) {
  const std::vector<std::string> names = print::printer_names();
  ASSERT_FALSE(names.empty());
  const QStringList queues = QPrinterInfo::availablePrinterNames();
  for (const QString& queue : queues) {
    EXPECT_EQ(std::count(names.begin(), names.end(), queue.toStdString()), 1) << queue.toStdString();
  }
  EXPECT_EQ(std::count(names.begin(), names.end(), "PDF"), 1);
  if (!queues.contains("PDF")) {
    EXPECT_EQ(names.back(), "PDF");
    EXPECT_EQ(names.size(), static_cast<size_t>(queues.size()) + 1);
  }
}

}  // namespace
