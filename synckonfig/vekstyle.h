// "VEK Style", the program's own look: a Qt style sheet carried in the
// program as a resource, with the pictures it and the tool bar use.
#pragma once

#include <QString>

namespace vek::synckonfig {

inline const QString kVekStyle = QStringLiteral(":/synckonfig/vekstyle.qss");

// Registers the program's resources (style sheet, switch pictures, icons);
// safe to call again.
void InitVekResources();

// Applies the style sheet at resource (or file) path to the application;
// raises std::runtime_error when it cannot be read, leaving the look as it was.
void ApplyVekStyle(const QString& path = kVekStyle);

}  // namespace vek::synckonfig
