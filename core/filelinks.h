// File links: templates name documents in file tags {file"path"} (a file,
// a folder or a web address) and run-card tags {laufkarte"path"}; the page
// gets link rows whose address holds only a token, and the openfile request
// turns the token back into the path and delivers the file.
//
// The index files.dat beside the program holds one path per line (UTF-8,
// CR LF); a line's number, counted from 0, is the file's index. The service
// empties it at every start, so tokens are good for one run only.
//
// Token: the index as decimal text enciphered with EncryptText and the
// service's file key, followed by "." and an HMAC-SHA256 (key derived from
// the file key) over the IV and cipher text in hex; all of it in Base64, and
// percent-encoded in links. A token whose MAC does not match is refused, so
// flipped bits cannot name another line.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/websession.h"
#include "platform/http_request.h"
#include "platform/http_response.h"

namespace vek {

// Extensions (lower case, with the dot) of the files openfile delivers.
bool IsDeliverableDocument(std::string_view path);

// The file tags (those carrying the key) and run-card tags of a page
// replaced by their rows and buttons. Tags left over (more than 1001, no
// closing "\"}", or refused by the parameter pass) never keep the key.
std::string ExpandFileTags(const std::string& text, std::string_view key);

// One table row with a download link for a file.
std::string FileLinkRow(std::string_view path, std::string_view key);
// One table row with a plain link for a web address.
std::string UrlLinkRow(std::string_view address);
// One "Laufkarte" button for a file.
std::string LaufkarteLink(std::string_view path, std::string_view key);
// One FileLinkRow per plain file of a folder, each followed by CR; the
// not-found text for a missing or empty folder.
std::string DirectoryRows(std::string_view folder, std::string_view key);

// Appends the names of the plain files of a folder (no sub-folders, no
// hidden files), sorted by name without case as Windows lists them.
void ListFiles(std::string_view folder, std::vector<std::string>& list);

// The token of a path, adding the path to files.dat when it is new.
std::string FileToken(std::string_view path, std::string_view key);
// The path of a token; raises std::runtime_error with the reason.
std::string FileOfToken(std::string_view token, std::string_view key);

// The openfile request: the file named by the request value showfile.
void showfile(http::HttpRequest& request, http::HttpResponse& response, WebSession* session);

// The parameter pass puts request values into the page before the file
// pass: a value holding a separator, a drive colon or ".." must not shape a
// file tag's path. For every occurrence of tag inside a keyed file tag, a
// value like that marks the file tag refused (it then gives the not-found
// text). Does nothing for a harmless value or an empty key.
void RefuseFileTagsFor(std::string& text, std::string_view tag, std::string_view value,
                       std::string_view key);

// The index file beside the program.
std::filesystem::path FilesIndexPath();

}  // namespace vek
