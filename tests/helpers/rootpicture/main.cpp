/*
 * Sets the image file given as its argument as root picture of the DISPLAY screen; exits 64 on
 * misuse, 1 when unreadable, 2 when setting fails.
 */
#include "support/RootPicture.h"

#include <QImage>
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: kivano-rootpicture IMAGE\n");
        return 64;
    }
    const QImage image(QString::fromLocal8Bit(argv[1]));
    if (image.isNull()) {
        std::fprintf(stderr, "kivano-rootpicture: cannot read %s\n", argv[1]);
        return 1;
    }
    return kivano::test::setRootPicture(qEnvironmentVariable("DISPLAY"), image) ? 0 : 2;
}
