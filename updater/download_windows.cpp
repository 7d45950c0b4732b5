// The HTTPS GET with WinHTTP, the system's own client on Windows: the proxy
// the system finds, the server's certificate checked by the system. With a CA
// file set (a build setting; the tests' local server), the server's chain must
// end in one of that file's certificates and in no other, the system's roots
// included: WinHTTP's verdicts on the root, the name and the dates are set
// aside, and chain_is_trusted makes them all (with usage and signatures) as
// soon as the answer's headers are in, before any of its body is read. So the
// cause of a refusal is known for certain there, where WinHTTP names it only on
// Windows itself (Wine calls every refused handshake a secure channel error).
//
// Redirects are followed here rather than by WinHTTP, so that every server on
// the way is checked the same way before anything of its answer is read, and
// none can lead off https.
//
// WinHTTP's own time-outs bound each wait (a name look-up, a connection, one
// receive); the body as a whole is bound by libcurl's rule, which WinHTTP
// lacks: a stretch of stall_seconds bringing fewer than stall_bytes_per_second
// for each of them ends it, so a server sending a byte now and then cannot hold it.
#include <windows.h>
#include <wincrypt.h>
#include <winhttp.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "platform/platform.h"
#include "updater/updater.h"

namespace {

constexpr int MAX_URL_UNITS = 1200;  // a URL, UTF-16
constexpr size_t MAX_CA_FILE = 1 << 20;
constexpr DWORD CHUNK = 64 * 1024;
constexpr const wchar_t* USER_AGENT = L"Ferrow-updater";
constexpr const wchar_t* ACCEPT = L"Accept: application/vnd.github+json, */*";

struct Target {
  wchar_t host[UPDATER_MAX_HOST + 1];
  wchar_t path[UPDATER_MAX_PATH_AND_QUERY + 2];  // with the "/" an empty path becomes
  INTERNET_PORT port;
};

// Splits an https URL; 0 for any other scheme or a host or path and query too long.
int split_url(const wchar_t* url, Target* out) {
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwSchemeLength = static_cast<DWORD>(-1);
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(url, 0, 0, &parts) || parts.nScheme != INTERNET_SCHEME_HTTPS) return 0;
  if (parts.dwHostNameLength == 0 || parts.dwHostNameLength > UPDATER_MAX_HOST) return 0;
  // The fragment stays with the client.
  DWORD extra = parts.dwExtraInfoLength;
  for (DWORD k = 0; k < extra; k++)
    if (parts.lpszExtraInfo[k] == L'#') extra = k;
  if (parts.dwUrlPathLength + extra > UPDATER_MAX_PATH_AND_QUERY) return 0;
  std::wmemcpy(out->host, parts.lpszHostName, parts.dwHostNameLength);
  out->host[parts.dwHostNameLength] = 0;
  size_t n = 0;
  if (parts.dwUrlPathLength == 0 || parts.lpszUrlPath[0] != L'/') out->path[n++] = L'/';
  std::wmemcpy(out->path + n, parts.lpszUrlPath, parts.dwUrlPathLength);
  n += parts.dwUrlPathLength;
  std::wmemcpy(out->path + n, parts.lpszExtraInfo, extra);
  out->path[n + extra] = 0;
  out->port = parts.nPort;
  return 1;
}

// The URL a Location header leads to from url: absolute, from the host on
// ("//"), from the root ("/"), or beside the current path. 0 when it does not fit.
int follow(const wchar_t* url, const wchar_t* location, wchar_t* out) {
  int n;
  if (!_wcsnicmp(location, L"https://", 8) || !_wcsnicmp(location, L"http://", 7)) {
    n = std::swprintf(out, MAX_URL_UNITS, L"%ls", location);
  } else if (location[0] == L'/' && location[1] == L'/') {
    n = std::swprintf(out, MAX_URL_UNITS, L"https:%ls", location);
  } else {
    const wchar_t* authority = std::wcsstr(url, L"://");
    if (!authority) return 0;
    authority += 3;
    size_t origin = static_cast<size_t>(authority - url) + std::wcscspn(authority, L"/?#");
    size_t keep = origin;
    if (location[0] != L'/') {
      // Beside the current path: up to its last "/" before any query.
      size_t end = origin + std::wcscspn(url + origin, L"?#");
      for (size_t k = origin; k < end; k++)
        if (url[k] == L'/') keep = k + 1;
      if (keep == origin) {
        n = std::swprintf(out, MAX_URL_UNITS, L"%.*ls/%ls", static_cast<int>(origin), url, location);
        return n > 0 && n < MAX_URL_UNITS;
      }
    }
    n = std::swprintf(out, MAX_URL_UNITS, L"%.*ls%ls", static_cast<int>(keep), url, location);
  }
  return n > 0 && n < MAX_URL_UNITS;
}

// The certificates of a PEM file in a store of their own; NULL when the file
// cannot be read or holds none (then nothing is trusted).
HCERTSTORE load_trusted(const char* path) {
  FILE* file = platform_open_file(path, "rb");
  if (!file) return nullptr;
  char* text = static_cast<char*>(std::malloc(MAX_CA_FILE + 1));
  size_t size = text ? std::fread(text, 1, MAX_CA_FILE, file) : 0;
  std::fclose(file);
  if (!text) return nullptr;
  text[size] = 0;
  HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, CERT_STORE_CREATE_NEW_FLAG, nullptr);
  int added = 0;
  static const char BEGIN[] = "-----BEGIN CERTIFICATE-----";
  static const char END[] = "-----END CERTIFICATE-----";
  for (const char* p = text; store && (p = std::strstr(p, BEGIN)) != nullptr;) {
    const char* end = std::strstr(p, END);
    if (!end) break;
    DWORD length = static_cast<DWORD>(end + sizeof END - 1 - p);
    DWORD der_size = 0;
    if (CryptStringToBinaryA(p, length, CRYPT_STRING_BASE64HEADER, nullptr, &der_size, nullptr, nullptr)) {
      BYTE* der = static_cast<BYTE*>(std::malloc(der_size));
      if (der && CryptStringToBinaryA(p, length, CRYPT_STRING_BASE64HEADER, der, &der_size, nullptr, nullptr) &&
          CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der, der_size, CERT_STORE_ADD_ALWAYS, nullptr))
        added++;
      std::free(der);
    }
    p = end + sizeof END - 1;
  }
  std::free(text);
  if (store && !added) {
    CertCloseStore(store, 0);
    store = nullptr;
  }
  return store;
}

// The server's chain, built with the trusted certificates at hand, is sound
// but for its root not being the system's, ends in one of the trusted
// certificates, and names host for a server.
int chain_is_trusted(PCCERT_CONTEXT server, HCERTSTORE trusted, const wchar_t* host) {
  LPSTR usage[] = {const_cast<LPSTR>(szOID_PKIX_KP_SERVER_AUTH)};
  CERT_CHAIN_PARA para{};
  para.cbSize = sizeof para;
  para.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
  para.RequestedUsage.Usage.cUsageIdentifier = 1;
  para.RequestedUsage.Usage.rgpszUsageIdentifier = usage;
  PCCERT_CHAIN_CONTEXT chain = nullptr;
  // Nothing is fetched from the network to build it.
  if (!CertGetCertificateChain(nullptr, server, nullptr, trusted, &para, CERT_CHAIN_CACHE_ONLY_URL_RETRIEVAL, nullptr,
                               &chain))
    return 0;
  int ok = chain->cChain == 1 && chain->rgpChain[0]->cElement > 0 &&
           (chain->TrustStatus.dwErrorStatus & ~static_cast<DWORD>(CERT_TRUST_IS_UNTRUSTED_ROOT)) == 0;
  if (ok) {
    const CERT_SIMPLE_CHAIN* simple = chain->rgpChain[0];
    PCCERT_CONTEXT root = simple->rgpElement[simple->cElement - 1]->pCertContext;
    PCCERT_CONTEXT found = CertFindCertificateInStore(trusted, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, root, nullptr);
    ok = found != nullptr;
    if (found) CertFreeCertificateContext(found);
  }
  if (ok) {
    SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl{};
    ssl.cbSize = sizeof ssl;
    ssl.dwAuthType = AUTHTYPE_SERVER;
    ssl.fdwChecks = SECURITY_FLAG_IGNORE_UNKNOWN_CA;  // the root was found among the trusted above
    ssl.pwszServerName = const_cast<wchar_t*>(host);
    CERT_CHAIN_POLICY_PARA policy{};
    policy.cbSize = sizeof policy;
    policy.pvExtraPolicyPara = &ssl;
    CERT_CHAIN_POLICY_STATUS status{};
    status.cbSize = sizeof status;
    ok = CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain, &policy, &status) && status.dwError == 0;
  }
  CertFreeCertificateChain(chain);
  return ok;
}

HINTERNET open_session() {
  // The system's automatic proxy (Windows 8.1 on); before it, the default proxy setting.
  HINTERNET session =
      WinHttpOpen(USER_AGENT, WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
  if (!session)
    session =
        WinHttpOpen(USER_AGENT, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
  const int connect_ms = static_cast<int>(UPDATER_CONNECT_TIMEOUT_S * 1000);
  const int stall_ms = static_cast<int>(updater_service.stall_seconds * 1000);
  if (session && !WinHttpSetTimeouts(session, connect_ms, connect_ms, stall_ms, stall_ms)) {
    WinHttpCloseHandle(session);
    session = nullptr;
  }
  return session;
}

// A header's number (0 when it is absent or not a number).
uint64_t header_number(HINTERNET request, DWORD which) {
  wchar_t text[32];
  DWORD size = sizeof text;
  if (!WinHttpQueryHeaders(request, which, WINHTTP_HEADER_NAME_BY_INDEX, text, &size, WINHTTP_NO_HEADER_INDEX))
    return 0;
  wchar_t* end = nullptr;
  unsigned long long n = std::wcstoull(text, &end, 10);
  return end != text && *end == 0 ? n : 0;
}

enum Answer { ANSWER_FAILED, ANSWER_BODY, ANSWER_REDIRECT };

// The cause of a failed WinHTTP call, from its last error.
UpdaterGetFailure failure_of_last_error() {
  switch (GetLastError()) {
    case ERROR_WINHTTP_SECURE_FAILURE:
    case ERROR_WINHTTP_SECURE_INVALID_CA:
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
    case ERROR_WINHTTP_SECURE_INVALID_CERT:
    case ERROR_WINHTTP_SECURE_CERT_REVOKED:
    case ERROR_WINHTTP_SECURE_CERT_REV_FAILED:
    case ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE:
      return UPDATER_GET_CERTIFICATE;
    case ERROR_WINHTTP_TIMEOUT:
    case WSAETIMEDOUT:  // Wine's receive time-out, as its socket reports it
      return UPDATER_GET_TOO_SLOW;
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
    case ERROR_WINHTTP_CANNOT_CONNECT:
      return UPDATER_GET_UNREACHABLE;
    default:
      return UPDATER_GET_FAILED;
  }
}

// The stall rule over the body: a stretch of stall_seconds must bring its bytes.
struct Pace {
  ULONGLONG since;  // the stretch's start, in ms
  uint64_t bytes;   // read in it
};

// 0 once a stretch has ended with too few bytes; then a new stretch begins.
int pace_keeps_up(Pace* pace, DWORD got) {
  pace->bytes += got;
  const ULONGLONG now = GetTickCount64();
  const uint64_t stretch_ms = static_cast<uint64_t>(updater_service.stall_seconds) * 1000;
  if (now - pace->since < stretch_ms) return 1;
  const uint64_t needed = static_cast<uint64_t>(updater_service.stall_bytes_per_second) *
                          static_cast<uint64_t>(updater_service.stall_seconds);
  const int kept_up = pace->bytes >= needed;
  pace->since = now;
  pace->bytes = 0;
  return kept_up;
}

// One request to one server: its body read into body, or the URL it redirects to in next.
Answer ask(HINTERNET session, const wchar_t* url, HCERTSTORE trusted, UpdaterBody* body, wchar_t* next,
           UpdaterGetFailure* why) {
  Target target;
  if (!split_url(url, &target)) return ANSWER_FAILED;
  HINTERNET connection = WinHttpConnect(session, target.host, target.port, 0);
  HINTERNET request = connection ? WinHttpOpenRequest(connection, L"GET", target.path, nullptr, WINHTTP_NO_REFERER,
                                                      WINHTTP_DEFAULT_ACCEPT_TYPES, WINHTTP_FLAG_SECURE)
                                 : nullptr;
  DWORD no_redirects = WINHTTP_DISABLE_REDIRECTS;
  DWORD checked_below =
      SECURITY_FLAG_IGNORE_UNKNOWN_CA | SECURITY_FLAG_IGNORE_CERT_CN_INVALID | SECURITY_FLAG_IGNORE_CERT_DATE_INVALID;
  int ok = request && WinHttpSetOption(request, WINHTTP_OPTION_DISABLE_FEATURE, &no_redirects, sizeof no_redirects);
  // The trusted certificates are none of the system's: its checks give way to chain_is_trusted below.
  if (ok && trusted) ok = WinHttpSetOption(request, WINHTTP_OPTION_SECURITY_FLAGS, &checked_below, sizeof checked_below);
  if (ok && !(WinHttpSendRequest(request, ACCEPT, static_cast<DWORD>(-1), WINHTTP_NO_REQUEST_DATA, 0, 0, 0) &&
              WinHttpReceiveResponse(request, nullptr))) {
    *why = failure_of_last_error();
    ok = 0;
  }
  // Only the headers are in; nothing of the body is read before this.
  if (ok && trusted) {
    PCCERT_CONTEXT certificate = nullptr;
    DWORD size = sizeof certificate;
    ok = WinHttpQueryOption(request, WINHTTP_OPTION_SERVER_CERT_CONTEXT, &certificate, &size) && certificate &&
         chain_is_trusted(certificate, trusted, target.host);
    if (certificate) CertFreeCertificateContext(certificate);
    if (!ok) *why = UPDATER_GET_CERTIFICATE;
  }
  DWORD status = 0;
  DWORD size = sizeof status;
  ok = ok && WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                                 WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX);
  Answer answer = ANSWER_FAILED;
  if (ok && (status == 301 || status == 302 || status == 303 || status == 307 || status == 308)) {
    wchar_t location[MAX_URL_UNITS];
    DWORD location_size = sizeof location;
    if (WinHttpQueryHeaders(request, WINHTTP_QUERY_LOCATION, WINHTTP_HEADER_NAME_BY_INDEX, location, &location_size,
                            WINHTTP_NO_HEADER_INDEX) &&
        follow(url, location, next))
      answer = ANSWER_REDIRECT;
  } else if (ok && status == 200) {
    body->length = header_number(request, WINHTTP_QUERY_CONTENT_LENGTH);
    BYTE* chunk = body->length <= body->limit ? static_cast<BYTE*>(std::malloc(CHUNK)) : nullptr;
    Pace pace = {GetTickCount64(), 0};
    for (ok = chunk != nullptr; ok;) {
      DWORD available = 0;
      if (!WinHttpQueryDataAvailable(request, &available)) {
        *why = failure_of_last_error();
        ok = 0;
      }
      if (!ok || available == 0) break;  // no more data: the body is whole
      DWORD got = 0;
      if (!WinHttpReadData(request, chunk, available < CHUNK ? available : CHUNK, &got)) {
        *why = failure_of_last_error();
        ok = 0;
      }
      ok = ok && got > 0 && updater_body_append(body, chunk, got);
      if (ok && !pace_keeps_up(&pace, got)) {
        *why = UPDATER_GET_TOO_SLOW;
        ok = 0;
      }
    }
    std::free(chunk);
    if (ok) answer = ANSWER_BODY;
  }
  if (request) WinHttpCloseHandle(request);
  if (connection) WinHttpCloseHandle(connection);
  return answer;
}

}  // namespace

const char* updater_https_load() { return nullptr; }

uint8_t* updater_http_get(const char* url, size_t* size, int progress, size_t limit, UpdaterGetFailure* why) {
  *size = 0;
  *why = UPDATER_GET_FAILED;
  wchar_t* urls = static_cast<wchar_t*>(std::malloc(2 * MAX_URL_UNITS * sizeof(wchar_t)));
  if (!urls) return nullptr;
  wchar_t* current = urls;
  wchar_t* next = urls + MAX_URL_UNITS;
  UpdaterBody body = {nullptr, 0, 0, limit < UPDATER_MAX_BODY ? limit : UPDATER_MAX_BODY, progress, 0};
  HCERTSTORE trusted = nullptr;
  HINTERNET session = nullptr;
  int ok = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, url, -1, current, MAX_URL_UNITS) > 0;
  // A CA file that cannot be read trusts nothing: the system's roots are not the fallback.
  if (ok && updater_service.ca_file[0] && (trusted = load_trusted(updater_service.ca_file)) == nullptr) {
    *why = UPDATER_GET_CERTIFICATE;
    ok = 0;
  }
  if (ok) ok = (session = open_session()) != nullptr;
  Answer answer = ANSWER_FAILED;
  for (int hop = 0; ok && hop <= UPDATER_MAX_REDIRECTS; hop++) {
    answer = ask(session, current, trusted, &body, next, why);
    if (answer != ANSWER_REDIRECT) break;
    wchar_t* swap = current;
    current = next;
    next = swap;
  }
  if (session) WinHttpCloseHandle(session);
  if (trusted) CertCloseStore(trusted, 0);
  std::free(urls);
  return updater_body_finish(&body, ok && answer == ANSWER_BODY, size);
}
