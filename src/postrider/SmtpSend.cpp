/*
 * Delivers a finished message through a single libcurl easy handle that lives for one call.
 * SendMail builds the URL and envelope, then curl_easy_perform pulls the text through ReadChunk,
 * which tracks its position in an Upload. The message, the Upload, the recipient list and the
 * error buffer must all outlive that transfer.
 */
#include "postrider/SmtpSend.h"

#include <curl/curl.h>

#include <cstring>

namespace corvane::postrider {
namespace {

struct Upload {
  const std::string* text;
  size_t sent = 0;
};

// Copies the smaller of what is left and what fits; once everything is sent it returns 0, which
// libcurl takes as the end of the data.
size_t ReadChunk(char* buffer, size_t size, size_t count, void* user) {
  auto* upload = static_cast<Upload*>(user);
  const size_t room = size * count;
  const size_t left = upload->text->size() - upload->sent;
  const size_t n = left < room ? left : room;
  std::memcpy(buffer, upload->text->data() + upload->sent, n);
  upload->sent += n;
  return n;
}

}  // namespace

bool SendMail(const SmtpServer& server, const std::string& from, const std::string& to,
              const std::string& message, std::string* error) {
  CURL* curl = curl_easy_init();
  if (curl == nullptr) {
    if (error) *error = "curl_easy_init failed";
    return false;
  }
  const std::string scheme = server.port == 465 ? "smtps://" : "smtp://";
  std::string host = server.host;
  // Brackets keep the colons of an IPv6 address apart from the one before the port.
  if (host.find(':') != std::string::npos && host.front() != '[') host = "[" + host + "]";
  const std::string url = scheme + host + ":" + std::to_string(server.port);
  const std::string mailFrom = "<" + from + ">";
  const std::string rcpt = "<" + to + ">";
  curl_slist* recipients = curl_slist_append(nullptr, rcpt.c_str());
  Upload upload{&message};
  char reason[CURL_ERROR_SIZE] = {};

  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
  curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
  if (server.auth) {
    curl_easy_setopt(curl, CURLOPT_USERNAME, server.user.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, server.password.c_str());
  }
  curl_easy_setopt(curl, CURLOPT_MAIL_FROM, mailFrom.c_str());
  // libcurl does not copy this list, so it is freed only after the transfer.
  curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients);
  curl_easy_setopt(curl, CURLOPT_READFUNCTION, &ReadChunk);
  curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
  curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(message.size()));
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(server.timeoutSeconds));
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, reason);

  const CURLcode rc = curl_easy_perform(curl);
  // The buffer can stay empty on failure; the general text for the code then stands in.
  if (rc != CURLE_OK && error) *error = reason[0] ? reason : curl_easy_strerror(rc);
  curl_slist_free_all(recipients);
  curl_easy_cleanup(curl);
  return rc == CURLE_OK;
}

}  // namespace corvane::postrider
