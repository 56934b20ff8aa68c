// The services of the product family that the tool knows, in list order, and
// the service names the pages use.
#pragma once

#include <QString>
#include <vector>

namespace vek::konfig {

struct KnownService {
  QString name;     // as registered with the service manager
  QString display;  // shown in the overview list
};

const std::vector<KnownService>& KnownServices();

inline const QString kVEKSrv = QStringLiteral("VEKSrv");
inline const QString kVekwebservice = QStringLiteral("vekwebservice");
inline const QString kVEKeinsatzservice = QStringLiteral("VEKeinsatzservice");
inline const QString kVekguardian = QStringLiteral("vekguardian");
inline const QString kQemsrv = QStringLiteral("qemsrv");
inline const QString kVekbmaservice = QStringLiteral("vekbmaservice");

// Guardian rule: a control for one named service starts (stops) the
// guardian first, then the service; results are not looked at.
void StartWithGuardian(const QString& service);
void StopWithGuardian(const QString& service);

}  // namespace vek::konfig
