// SPDX-License-Identifier: GPL-3.0-or-later
// pathwright-look-gallery: shows the look's gallery window. With a PNG path it writes the
// window's picture there instead and exits (status 1 when it cannot be written).
#include <QApplication>
#include <QImage>
#include <cstdio>

#include "look/gallery.h"
#include "look/motion.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    pathwright::look::LookGallery gallery;
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() > 1) {
        pathwright::look::Motion::setEnabled(false);
        const QString path = arguments.at(1);
        if (!gallery.grab().save(path, "PNG")) {
            std::fprintf(stderr, "error: could not write %s\n", path.toLocal8Bit().constData());
            return 1;
        }
        return 0;
    }
    gallery.show();
    return QApplication::exec();
}
