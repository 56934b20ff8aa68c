// The situation map's requests: one layer as a FeatureCollection for the
// export road (export=map_lagekarte), and the actions that add, change and
// delete single elements and add layers. Elements are rows of MAP_LAGEKARTE
// (one map element document each, see kartenformat.h and kartendokument.h),
// layers rows of MAP_USERLAYER. Every change to an element is announced
// with the telegram "UPDATE|LAGEKARTE"; a new layer is not announced.
#pragma once

#include "core/websession.h"
#include "platform/http_request.h"
#include "platform/http_response.h"

namespace vek {

// id: the layer. The features of all its rows in ascending ID order as
// "  {\"type\":\"FeatureCollection\", \"features\": [...]}"; nothing for an
// empty id.
void getlagekarte(http::HttpRequest& request, http::HttpResponse& response, WebSession* session);

// json: one feature as a FeatureCollection; layerid. Inserts the element
// and answers its new ID.
void addlkelement(http::HttpRequest& request, http::HttpResponse& response, WebSession* session);
// json; featureid. Replaces the element's document: "<result>ok</result>".
void changelkelement(http::HttpRequest& request, http::HttpResponse& response, WebSession* session);
// featureid. Deletes the element: "<result>ok</result>".
void deletelkelement(http::HttpRequest& request, http::HttpResponse& response, WebSession* session);
// layername. Inserts a layer of the situation map (LAGEKARTE 1): "OK", or
// "Layer konnte nicht hinzugefügt werden.".
void newlayer(http::HttpRequest& request, http::HttpResponse& response, WebSession* session);

// Fills the four action slots and the export's map hook.
void RegisterMapHandlers();

}  // namespace vek
