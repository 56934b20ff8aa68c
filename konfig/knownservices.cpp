/*
 * Holds the fixed table of service names with their display titles, and starts or stops a service
 * together with the guardian by two calls in sequence.
 */
#include "konfig/knownservices.h"

#include "konfig/mdlservices.h"

namespace vek::konfig {

const std::vector<KnownService>& KnownServices() {
  // Built on the first call and kept, so the returned reference stays valid and later calls share
  // one list.
  static const std::vector<KnownService> list = {
      {kVEKSrv, QStringLiteral("VEK-Server")},
      {kVekwebservice, QStringLiteral("VEKweb - Dienst")},
      {kVEKeinsatzservice, QStringLiteral("VEK Einsatzserver")},
      {QStringLiteral("VEKcomSrv"), QStringLiteral("VEKcom Server")},
      {QStringLiteral("VEKconnect2Service"), QStringLiteral("VEKconnect - Dienst")},
      {kVekguardian, QStringLiteral("VEKguardian - Dienstüberwachnung")},
      {kQemsrv, QStringLiteral("QEM-Schnittstelle")},
      {kVekbmaservice, QStringLiteral("VEK BMA-Server")},
      {QStringLiteral("VEK-ZRV2"), QStringLiteral("ZRV2-Schnittstelle zu Torvan 4")},
      {QStringLiteral("PostaSrv"), QStringLiteral("Mailserver VEKcommand")},
      {QStringLiteral("VEKBMASQLServer"), QStringLiteral("VEKBMASQLServer")},
  };
  return list;
}

void StartWithGuardian(const QString& service) {
  StartServiceByName(kVekguardian);
  StartServiceByName(service);
}

void StopWithGuardian(const QString& service) {
  // Both calls are made regardless of the first one's outcome; passing the guardian itself names
  // it twice.
  StopServiceByName(kVekguardian);
  StopServiceByName(service);
}

}  // namespace vek::konfig
