#!/usr/bin/env python3
"""Writes docs/CONTROL-PORT.md from the jukebox's own device definition
(resources/jukebox/sysdevices/<id>.xml) and the control port's action table
(jukebox/remote/RemoteActionIds.cpp), so the reference cannot drift from what the jukebox offers.

Usage: control_port_doc.py [--check]   (--check: exit 1 when docs/CONTROL-PORT.md differs)"""
import os
import re
import sys
import xml.dom.minidom

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEFINITION = os.path.join(TOP, "resources", "jukebox", "sysdevices", "6F1C2A4E-93B7-4D1A-8C55-2E7B0A9D3F61.xml")
ACTION_TABLE = os.path.join(TOP, "jukebox", "remote", "RemoteActionIds.cpp")
DOCUMENT = os.path.join(TOP, "docs", "CONTROL-PORT.md")

# The port's actions that the definition does not offer (a controller cannot send them through the
# definition; a client that writes its own actionList can).
OTHER_ACTIONS = {
    "SongUpdate": "changes a song's texts (in: SongNumber, SongName, SongArtist, SongAlbum, SongGenre, SongYear)",
    "SongAddToSavedPlaylist": "adds a song to a saved play list (in: PlaylistName, SongID)",
    "SearchResultsScrollToIndex": "pages the zone's search results (in: RowIndex, RowCount; out: SearchResultsText, "
                                  "SearchResultsID, SearchResultsCount)",
    "SearchResultsByGenre": "searches by genre (in: Genre, SortByAlbum, RowCount; out as SearchResultsScrollToIndex)",
    "SearchResultsByArtist": "searches by artist (in: Artist, RowCount; out as SearchResultsScrollToIndex)",
    "SearchResultsByAlbum": "searches by album (in: Album, Artist, RowCount; out as SearchResultsScrollToIndex)",
    "SearchResultsByPlaylist": "searches a saved play list (in: Playlist, RowCount; out as SearchResultsScrollToIndex)",
    "SearchResultsByCustomCriteria": "searches by song name, artist, album, year range and genre (in: SongName, "
                                     "Artist, Album, YearRange, Genre, RowCount; out as SearchResultsScrollToIndex)",
    "SearchResultsByArtistAlbum": "lists artists with their numbers of songs (in: SearchCriteria, RowCount; out: "
                                  "SearchArtistsText, SearchArtistCount)",
    "SvcSubscribe": "subscribes a project device to an event (in: NotificationDevice, NotificationEvent; out: "
                    "SubscriptionID); events go to the device's /events as eventList documents",
    "SvcUnsubscribe": "ends a subscription (in: SubscriptionID)",
    "SvcShutdown": "answers, then ends the jukebox as quitting it does",
}
IR_TEXT = "the remote-control key of that name, as the jukebox's window takes it (no arguments)"

SAMPLE = {"i4": "1", "ui4": "1", "int": "1", "string": "Jazz"}


def text(node, name):
    found = node.getElementsByTagName(name)
    return found[0].firstChild.data.strip() if found and found[0].firstChild else ""


def definition_actions():
    document = xml.dom.minidom.parse(DEFINITION)
    actions = []
    for action in document.getElementsByTagName("action"):
        arguments = []
        for argument in action.getElementsByTagName("argument"):
            arguments.append({name: text(argument, name) for name in ("name", "desc", "direction", "dataType")})
        actions.append((text(action, "name"), text(action, "desc"), arguments))
    return actions


def port_actions():
    with open(ACTION_TABLE) as table:
        return re.findall(r'\{\d+, "(\w+)"\}', table.read())


def curl_example(name, arguments):
    parts = ["<actionList><action><actionName>%s</actionName><transID>1</transID><actionID>1</actionID>"
             "<subDevice>0</subDevice>" % name]
    for argument in arguments:
        if argument["direction"].startswith("in"):
            value = SAMPLE.get(argument["dataType"].lower(), "1")
            if argument["name"] == "SortByAlbum":
                value = "N"
            parts.append("<argument><name>%s</name><direction>in</direction><value>%s</value></argument>"
                         % (argument["name"], value))
        else:
            parts.append("<argument><name>%s</name><direction>out</direction></argument>" % argument["name"])
    parts.append("</action></actionList>")
    return ("    curl -s -H 'Content-Type: text/xml' --data-binary '%s' http://127.0.0.1:12130/control"
            % "".join(parts))


PREAMBLE = """# The jukebox's control port

<!-- Written by scripts/control_port_doc.py from the jukebox's own device definition and its action
table; a test fails when this file differs from what the script writes. Edit the script, then run
`python3 scripts/control_port_doc.py`. -->

Tonebarn listens on the port of the setting `Remote\\SocketNumber` (12130 unless set; see the README
for where to set it). A client POSTs an `actionList` document to `/control` with the content type
`text/xml`; the jukebox runs its actions one at a time, in order, and answers with one
`actionResponseList` that holds an `actionResponse` per action. The port has no authentication.

A request:

    <actionList>
      <action>
        <actionName>QryStreamList</actionName>
        <transID>1</transID>          <!-- the client's number of the request, echoed back -->
        <actionID>1</actionID>        <!-- the client's number of the action, echoed back -->
        <subDevice>0</subDevice>      <!-- the zone, from 0 -->
        <argument><name>StreamList</name><direction>out</direction></argument>
      </action>
    </actionList>

Input arguments carry a `<value>`. A query answers only in the out arguments the request names:
an action sent without its out arguments answers its return code and nothing else. An answer:

    <actionResponseList><actionResponse><actionName>QryStreamList</actionName><actionID>1</actionID>
    <transID>1</transID><actionReturnCode>0</actionReturnCode><actionReturnMsg>OK</actionReturnMsg>
    <argument><name>StreamList</name><arraycount>2</arraycount><arrayitem><arrayindex>0</arrayindex>
    <arrayvalue>Bar</arrayvalue></arrayitem>...</argument></actionResponse></actionResponseList>

## Return codes

| Code | Message | Meaning |
|---|---|---|
| 0 | OK | done |
| -1 | Invalid SubDevice, No current stream selected, ... | the zone named by `subDevice` does not exist (or none is current) |
| -2 | Error occurred when loading song, ... when playing the stream, ... | the zone could not do it (e.g. play, pause or next without songs loaded) |
| -3 | Illegal actionName entered | no action of that name |

HTTP: 200 with the answer; 400 for a document that cannot be read; 500 for another path or content
type. An error answer, and any answer to a request that asked for it (HTTP/1.0 without keep-alive,
or `Connection: close`), closes the connection. A PUT stores an upload in the upload folder.

## Actions of the device definition

These are the actions the jukebox's own definition (`sysdevices/<id>.xml`, copied into the start
directories) describes: the ones a controller's `DEVICECMD` and the jukebox's Startup page can use.
"""


def write():
    lines = [PREAMBLE]
    described = set()
    for name, description, arguments in definition_actions():
        described.add(name)
        lines.append("### %s\n\n%s.\n" % (name, description))
        if arguments:
            lines.append("| Argument | Direction | Type | Meaning |\n|---|---|---|---|")
            for argument in arguments:
                lines.append("| %s | %s | %s | %s |" % (argument["name"], argument["direction"],
                                                         argument["dataType"], argument["desc"]))
            lines.append("")
        else:
            lines.append("No arguments.\n")
        lines.append("Returns 0, or a negative code of the table above.\n")
        lines.append(curl_example(name, arguments) + "\n")
    lines.append("## Other actions of the port\n\nThe port also takes these actions, which the definition does "
                 "not describe (send them in an actionList of your own):\n")
    lines.append("| Action | What it does |\n|---|---|")
    for name in port_actions():
        if name in described:
            continue
        lines.append("| %s | %s |" % (name, IR_TEXT if name.startswith("IR") else OTHER_ACTIONS[name]))
    return "\n".join(lines) + "\n"


def main():
    document = write()
    if len(sys.argv) > 1 and sys.argv[1] == "--check":
        with open(DOCUMENT) as current:
            if current.read() != document:
                print("docs/CONTROL-PORT.md differs from what scripts/control_port_doc.py writes; run it")
                return 1
        return 0
    with open(DOCUMENT, "w") as out:
        out.write(document)
    return 0


if __name__ == "__main__":
    sys.exit(main())
