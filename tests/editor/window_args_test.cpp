// The window's command line.
#include <gtest/gtest.h>

#include "editor/window_args.h"

TEST(WindowArgs, PortOrNothingElse) {
    EXPECT_EQ(ParseWindowArgs({"uoo9kt"})->portPath, "");
    EXPECT_EQ(ParseWindowArgs({"uoo9kt", "--port", "/dev/pts/7"})->portPath, "/dev/pts/7");
    for (const QStringList& bad : {QStringList{"uoo9kt", "--port"}, QStringList{"uoo9kt", "--port", ""},
                                   QStringList{"uoo9kt", "-p", "x"}, QStringList{"uoo9kt", "file.9KT"},
                                   QStringList{"uoo9kt", "--port", "a", "--port", "b"}})
        EXPECT_FALSE(ParseWindowArgs(bad).has_value()) << bad.join(' ').toStdString();
}
