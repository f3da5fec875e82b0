// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLabel>
#include <QString>

#include "panels/shared/view_slots.h"

namespace pathwright::app::test {

/// Keeps the process's view slots as they were before the test, whatever it puts in them.
class SlotGuard {
  public:
    SlotGuard() : saved_(ViewSlots::table()) {}
    ~SlotGuard() { ViewSlots::table() = saved_; }
    SlotGuard(const SlotGuard&) = delete;
    SlotGuard& operator=(const SlotGuard&) = delete;

    /// A slot that makes an empty widget of this object name and size hint.
    static ViewSlots::Factory named(const char* name, QSize size = {120, 40}) {
        return [name, size](AppModel&, QWidget* parent) -> QWidget* {
            auto* label = new QLabel(QString::fromUtf8(name), parent);
            label->setObjectName(QString::fromUtf8(name));
            label->setFixedSize(size);
            return label;
        };
    }

    /// A slot that makes an empty widget of this object name that takes any size.
    static ViewSlots::Factory plain(const char* name) {
        return [name](AppModel&, QWidget* parent) -> QWidget* {
            auto* widget = new QWidget(parent);
            widget->setObjectName(QString::fromUtf8(name));
            return widget;
        };
    }

  private:
    ViewSlots saved_;
};

}  // namespace pathwright::app::test
