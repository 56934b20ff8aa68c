// Token tool for the cross-tests with PyJWT:
//   jwt_tool issue KEY USER ROLE API(0|1) [access|refresh]   prints a token
//   jwt_tool verify KEY TOKEN [SECONDS]   prints ok or refused (exit 0 or 1),
//                                          SECONDS moves the clock forward
//   jwt_tool claims TOKEN                  prints sub, Ort and API, one a line
#include <chrono>
#include <iostream>
#include <string>

#include "api/jwt.h"
#include "platform/clock.h"

int main(int argc, char** argv) {
  const std::string cmd = argc > 1 ? argv[1] : "";
  try {
    if (cmd == "issue" && (argc == 6 || argc == 7)) {
      const bool refresh = argc == 7 && std::string(argv[6]) == "refresh";
      const std::string token =
          refresh ? vek::CreateRefreshToken(argv[3], argv[4], argv[2])
                  : vek::CreateAccessToken(argv[3], argv[4], std::string(argv[5]) == "1", argv[2]);
      if (token.empty()) return 2;
      std::cout << token << "\n";
      return 0;
    }
    if (cmd == "verify" && (argc == 4 || argc == 5)) {
      if (argc == 5) {
        const auto shifted = vek::clock::Now() + std::chrono::seconds(std::stoll(argv[4]));
        vek::clock::SetNowForTests([shifted] { return shifted; });
      }
      const bool ok = vek::VerifyJWT(argv[3], argv[2]);
      std::cout << (ok ? "ok" : "refused") << "\n";
      return ok ? 0 : 1;
    }
    if (cmd == "claims" && argc == 3) {
      std::cout << vek::GetJWTSub(argv[2]) << "\n"
                << vek::GetJWTOrt(argv[2]) << "\n"
                << (vek::GetJWTAPI(argv[2]) ? "true" : "false") << "\n";
      return 0;
    }
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 3;
  }
  std::cerr << "Aufruf: jwt_tool issue|verify|claims ...\n";
  return 64;
}
