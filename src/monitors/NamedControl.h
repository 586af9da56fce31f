#pragma once

#include <QString>
#include <QWidget>

namespace tarrabel {

// A control with its caption, found by tests under `name` and by screen readers under the
// caption.
template <typename Control>
Control* NamedControl(QWidget* parent, const char* name, const QString& caption) {
    auto* control = new Control(caption, parent);
    control->setObjectName(name);
    control->setAccessibleName(caption);
    return control;
}

} // namespace tarrabel
