#!/usr/bin/env python3
"""Writes docs/CONTROL-PORT.md from the control port's own tables, so the reference cannot drift from
what the jukebox does:
  - every action's arguments from the table the action bodies read them by
    (jukebox/remote/ActionArgumentTable.cpp); the jukebox's own device definition
    (resources/jukebox/sysdevices/<id>.xml) must give its actions the same arguments;
  - the names of the port's actions from its action table (jukebox/remote/RemoteActionIds.cpp);
  - the code of an action refused while the jukebox walks song files from the shared results
    (jukebox/remote/ActionResults.h), its text from the main window's seam
    (jukebox/services/JukeboxWindow.h), which the window also tells its user;
  - the walk through the demo library (EXAMPLES below) and the refusals (REFUSALS below), which
    jukebox/remote/tests/control_port_examples_test.py runs against a jukebox started by scripts/demo.sh.

Usage: control_port_doc.py [--check]   (--check: exit 1 when docs/CONTROL-PORT.md differs or the
definition disagrees with the table)"""
import os
import re
import sys
import xml.dom.minidom

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEFINITION = os.path.join(TOP, "resources", "jukebox", "sysdevices", "6F1C2A4E-93B7-4D1A-8C55-2E7B0A9D3F61.xml")
ARGUMENT_TABLE = os.path.join(TOP, "jukebox", "remote", "ActionArgumentTable.cpp")
ACTION_TABLE = os.path.join(TOP, "jukebox", "remote", "RemoteActionIds.cpp")
RESULTS = os.path.join(TOP, "jukebox", "remote", "ActionResults.h")
MAIN_WINDOW = os.path.join(TOP, "jukebox", "services", "JukeboxWindow.h")
DOCUMENT = os.path.join(TOP, "docs", "CONTROL-PORT.md")
PORT = 12130

# What the actions that the definition does not describe do (their arguments come from the table).
OTHER_ACTIONS = {
    "SongUpdate": "replaces a stored song's texts (a text left out becomes empty)",
    "SongAddToSavedPlaylist": "adds a song to a saved play list, or makes the list with NewPlaylistFlag Y",
    "SearchResultsScrollToIndex": "pages the zone's last search results",
    "SearchResultsByGenre": "searches the songs of a genre",
    "SearchResultsByArtist": "searches the songs of an artist",
    "SearchResultsByAlbum": "searches the songs of an album",
    "SearchResultsByPlaylist": "searches a saved play list",
    "SearchResultsByCustomCriteria": "searches by song name, artist, album, year range and genre",
    "SearchResultsByArtistAlbum": "lists artists, or albums, with their numbers of songs",
    "SvcSubscribe": "subscribes a device of the project file to an event; events go to the device's /events "
                    "as eventList documents",
    "SvcUnsubscribe": "ends a subscription",
    "SvcShutdown": "answers, then ends the jukebox as quitting it does",
}
IR_TEXT = "the remote-control key of that name, as the jukebox's window takes it"


# A check of an example's effect, run after it by the examples test; each is also written into the
# manual in words.
def value(action, zone, name, expected):
    """`action` on `zone` (from 0) answers `expected` (a text, or a list of texts) in its out argument `name`."""
    return ("value", action, zone, name, expected)


def code(action, zone, arguments, expected):
    """`action` with its in `arguments` on `zone` then answers `expected`."""
    return ("code", action, zone, arguments, expected)


def answered(name, expected):
    """The step's own answer holds `expected` in its out argument `name`."""
    return ("answer", name, expected)


def same(action, zone, name):
    """`action` on `zone` answers in `name` after the request what it answered before."""
    return ("same", action, zone, name)


def logged(text):
    """The jukebox's log holds a line with `text`."""
    return ("log", text)


def example(action, zone, arguments, answer, says, checks, outs=None):
    return {"action": action, "zone": zone, "arguments": arguments, "answer": answer, "says": says,
            "checks": checks, "outs": outs}


OK = (0, "OK")
NO_MESSAGE = (0, "")  # the actions that store no result answer 0 with an empty message

# The walk through the demo library, in the order it runs: each step starts where the one before left
# the jukebox. Zone 0 is "Bar", zone 1 "Terrace". The Jazz songs by name: Glass Orchard, Lowland
# Signal, Morning Tide, Slow Harbour.
EXAMPLES = [
    example("SvcQryVersion", 0, [], OK, "the program's name and version",
            [value("SvcQryVersion", 0, "SvcPgmName", "tonebarn.exe")]),
    example("SvcQryAuthor", 0, [], OK, "the program's author", [value("SvcQryAuthor", 0, "SvcAuthor", "Tallowmere")]),
    example("QryStreamList", 0, [], OK, "the two zones of the demo",
            [value("QryStreamList", 0, "StreamList", ["Bar", "Terrace"])]),
    example("QryGenreList", 0, [], NO_MESSAGE, "the demo's three genres",
            [value("QryGenreList", 0, "GenreList", ["Folk", "Jazz", "Rock"])]),
    example("QryGenreListCount", 0, [], NO_MESSAGE, "the genres with four songs each",
            [value("QryGenreListCount", 0, "GenreCount", ["4", "4", "4"])]),
    example("SongLoadByGenre", 0, [("Genre", "Jazz"), ("SortByAlbum", "N")], OK,
            "zone Bar loads the four Jazz songs by name and plays the first",
            [value("QryStreamSelection", 0, "CurrentSelection", "GENRE: Jazz"),
             value("QryCurrentPlaylistCount", 0, "SearchListCount", "4"),
             value("QrySongInfo", 0, "SongName", "Glass Orchard")]),
    example("QryStreamSelection", 0, [], OK, "what the zone on the screen (Bar) plays: GENRE: Jazz",
            [value("QryStreamSelection", 0, "CurrentSelection", "GENRE: Jazz")]),
    example("QryCurrentPlaylist", 0, [("RowIndex", "0"), ("RowCount", "2")], OK,
            "the first two rows of Bar's play list, and its length",
            [value("QryCurrentPlaylist", 0, "CurrentSearchResultsTotal", "4")]),
    example("QryCurrentPlaylistCount", 0, [], NO_MESSAGE, "Bar's play list holds 4 songs",
            [value("QryCurrentPlaylistCount", 0, "SearchListCount", "4")]),
    example("SongLoadByIndex", 0, [("SongIndex", "1")], OK, "Bar plays the second entry, Lowland Signal",
            [value("QrySongInfo", 0, "SongName", "Lowland Signal")]),
    example("SongLoadNextFromCurrentPlaylist", 0, [], OK, "Bar plays the next entry, Morning Tide",
            [value("QrySongInfo", 0, "SongName", "Morning Tide")]),
    example("SongLoadPrevFromCurrentPlaylist", 0, [], OK, "Bar plays Lowland Signal again",
            [value("QrySongInfo", 0, "SongName", "Lowland Signal")]),
    example("XportPause", 0, [], OK, "Bar pauses", [value("QryStreamState", 0, "StreamState", "PAUSED")]),
    example("XportPlay", 0, [], OK, "Bar plays on", [value("QryStreamState", 0, "StreamState", "PLAYING")]),
    example("XportPlayPause", 0, [], OK, "Bar pauses again (a second one would play on)",
            [value("QryStreamState", 0, "StreamState", "PAUSED")]),
    example("XportRewind", 0, [], OK, "Bar starts Lowland Signal from its beginning",
            [value("QrySongInfo", 0, "SongName", "Lowland Signal")]),
    example("XportNext", 0, [], OK, "Bar plays the next song, Morning Tide",
            [value("QrySongInfo", 0, "SongName", "Morning Tide"),
             value("QryStreamState", 0, "StreamState", "PLAYING")]),
    example("XportStop", 0, [], OK,
            "Bar stops and unloads its song: the play list keeps its songs, but XportPlay has nothing to play "
            "and answers -2 until a song is loaded again",
            [value("QryStreamState", 0, "StreamState", "STOPPED"), value("QryStreamState", 0, "SongNumber", "0"),
             value("QryCurrentPlaylistCount", 0, "SearchListCount", "4"), code("XportPlay", 0, [], -2)]),
    example("SongLoadPlay", 0, [("SongID", "5")], OK, "Bar plays song 5, Paper Boats",
            [value("QrySongInfo", 0, "SongName", "Paper Boats"), value("QrySongInfo", 0, "SongNumber", "5")]),
    example("SongLoadByArtist", 1, [("Artist", "Mabel Rook"), ("SortByAlbum", "N")], OK,
            "zone Terrace loads Mabel Rook's four songs",
            [value("QrySongInfo", 1, "SongArtist", "Mabel Rook"),
             value("QryCurrentPlaylistCount", 1, "SearchListCount", "4")]),
    example("SongLoadByAlbum", 1, [("Album", "Cellar Tapes"), ("Artist", "Hollow Pines")], OK,
            "Terrace loads the album Cellar Tapes",
            [value("QrySongInfo", 1, "SongAlbum", "Cellar Tapes"),
             value("QryCurrentPlaylistCount", 1, "SearchListCount", "4")]),
    example("SongAddToCurrentPlaylist", 1, [("SongID", "1")], OK, "song 1 joins Terrace's play list: 5 songs",
            [value("QryCurrentPlaylistCount", 1, "SearchListCount", "5")], outs=["CurrentSongCount"]),
    example("CurrentPlaylistClear", 1, [], OK, "Terrace's play list is empty",
            [value("QryCurrentPlaylistCount", 1, "SearchListCount", "0")]),
    example("SearchResultsByGenre", 1, [("Genre", "Rock"), ("SortByAlbum", "N"), ("RowCount", "2")], OK,
            "the first two of the four Rock songs, kept as Terrace's search result",
            [answered("SearchResultsCount", "4"),
             answered("SearchResultsText", ["Amber Window (Hollow Pines)", "Last Orders (Hollow Pines)"])]),
    example("CurrentPlaylistLoadAllPending", 1, [], OK, "the search result becomes Terrace's play list",
            [value("QryCurrentPlaylistCount", 1, "SearchListCount", "4")]),
    example("SongAddToSavedPlaylist", 0, [("SongNumber", "2"), ("PlaylistName", "Late Set"),
                                          ("NewPlaylistFlag", "Y")], OK,
            "makes the saved play list Late Set with song 2, Copper Lanterns",
            [value("QryPlaylist", 0, "PlayList", ["Late Set"])]),
    example("QryPlaylist", 0, [], NO_MESSAGE, "the saved play lists: Late Set",
            [value("QryPlaylist", 0, "PlayList", ["Late Set"])]),
    example("QryPlaylistCount", 0, [], NO_MESSAGE, "Late Set holds 1 song",
            [value("QryPlaylistCount", 0, "PlayCount", ["1"])]),
    example("SongLoadByPlaylist", 1, [("Playlist", "Late Set")], OK, "Terrace plays Late Set",
            [value("QrySongInfo", 1, "SongName", "Copper Lanterns"),
             value("QryCurrentPlaylistCount", 1, "SearchListCount", "1")]),
    example("SetShuffleOn", 1, [], OK, "shuffle on", [value("QryStreamState", 1, "StreamShuffle", "SHUF")]),
    example("SetShuffleOff", 1, [], OK, "shuffle off", [value("QryStreamState", 1, "StreamShuffle", "")]),
    example("SetShuffleToggle", 1, [], OK, "shuffle on again", [value("QryStreamState", 1, "StreamShuffle", "SHUF")]),
    example("SetRepeatOn", 1, [], OK, "repeat on", [value("QryStreamState", 1, "StreamRepeat", "RPT")]),
    example("SetRepeatOff", 1, [], OK, "repeat off", [value("QryStreamState", 1, "StreamRepeat", "")]),
    example("SetRepeatToggle", 1, [], OK, "repeat on again", [value("QryStreamState", 1, "StreamRepeat", "RPT")]),
    example("SetVolumeAbsolute", 1, [("Volume", "40")], OK, "Terrace's volume is 40",
            [value("QryStreamState", 1, "CurVolume", "40")]),
    example("SetVolumeRelative", 1, [("Volume", "10")], OK, "Terrace's volume is 50",
            [value("QryStreamState", 1, "CurVolume", "50")], outs=["NewVolume"]),
    example("SetVolumeRampTime", 0, [("RampMS", "500")], NO_MESSAGE,
            "a volume ramp of any zone now takes half a second", []),
    example("SetVolumeRampDown", 1, [], OK, "Terrace fades to silence; the answer comes when it is silent",
            [value("QryStreamState", 1, "CurVolume", "0")]),
    example("SetVolumeRampUp", 1, [], OK, "Terrace fades back in to its volume, 50",
            [value("QryStreamState", 1, "CurVolume", "50")]),
    example("SetMuteToggle", 1, [], OK, "Terrace is muted (a second one unmutes it)",
            [value("QryStreamState", 1, "CurVolume", "0")], outs=["NewVolume"]),
    example("SetInitialDXPlugin", 0, [("PluginName", "Mono Amplifier")], OK,
            "Bar's songs now go through the LADSPA plug-in Mono Amplifier (from the next song on)",
            [logged("Mono Amplifier")]),
    example("QryStreamState", 0, [], OK, "Bar's state and song: Paper Boats, PLAYING",
            [value("QryStreamState", 0, "SongName", "Paper Boats"),
             value("QryStreamState", 0, "StreamState", "PLAYING")]),
    example("QrySongInfo", 0, [], OK, "Bar's song: Paper Boats by Mabel Rook, 2026",
            [value("QrySongInfo", 0, "SongArtist", "Mabel Rook"), value("QrySongInfo", 0, "SongYear", "2026")]),
]

# The answers that refuse what used to be answered 0 "OK" while nothing (or something else) was done.
# Each runs on the demo after the walk above; `after` lists the actions run first to set the case up.
REFUSALS = [
    {"action": "SongLoadByGenre", "zone": 0, "arguments": [("Genre", "Polka")], "answer": (-2, "No song matches the selection"),
     "before": "0 \"OK\", the zone's list emptied and the selection named GENRE: Polka",
     "checks": [same("QryCurrentPlaylistCount", 0, "SearchListCount")]},
    {"action": "SongLoadByArtist", "zone": 0, "arguments": [("Artist", "Nobody")], "answer": (-2, "No song matches the selection"),
     "before": "the same", "checks": [same("QrySongInfo", 0, "SongName")]},
    {"action": "SongLoadByAlbum", "zone": 0, "arguments": [("Album", "House Lights"), ("Artist", "Mabel Rook")],
     "answer": (-2, "No song matches the selection"), "before": "the same",
     "checks": [same("QryCurrentPlaylistCount", 0, "SearchListCount")]},
    {"action": "SongLoadByPlaylist", "zone": 0, "arguments": [("Playlist", "Jazz")], "answer": (-2, "No song matches the selection"),
     "before": "the same, with PLAYLIST: Jazz", "checks": [same("QryStreamSelection", 0, "CurrentSelection")]},
    {"action": "SongLoadByIndex", "zone": 0, "arguments": [("SongIndex", "abc")], "answer": (-1, "Invalid Song Index"),
     "before": "played the first entry", "checks": [same("QrySongInfo", 0, "SongName")]},
    {"action": "SongLoadPlay", "zone": 0, "arguments": [("SongID", "3.7")], "answer": (-1, "Invalid SongID"),
     "before": "0 \"OK\" and song 3 played (\"1e3\" played song 1, \"2abc\" song 2)",
     "checks": [same("QrySongInfo", 0, "SongName")]},
    {"action": "SongUpdate", "zone": 0, "arguments": [("SongNumber", "1.9"), ("SongName", "Gone"), ("SongArtist", "Nobody")],
     "answer": (-1, "Error when updating song"), "before": "0 \"OK\" and song 1's title and artist rewritten",
     "checks": []},
    {"action": "SetVolumeAbsolute", "zone": 1, "arguments": [("Volume", "abc")], "answer": (-1, "Invalid Volume"),
     "before": "0 \"OK\" and the volume 0 (\"40abc\" gave 40)", "checks": [same("QryStreamState", 1, "CurVolume")]},
    {"action": "SetVolumeRelative", "zone": 1, "arguments": [("Volume", "up")], "answer": (-1, "Invalid Volume"),
     "before": "0 \"OK\", no change", "checks": [same("QryStreamState", 1, "CurVolume")]},
    {"action": "SetVolumeRampTime", "zone": 0, "arguments": [("RampMS", "1")], "answer": (-1, "Invalid RampMS"),
     "before": "0 with an empty message, no change (also for a missing RampMS or one that is not a number)", "checks": []},
    {"action": "SetInitialDXPlugin", "zone": 0, "arguments": [("PluginName", "Jazz")], "answer": (-1, "Unknown audio plugin"),
     "before": "0 \"OK\", the name kept and never made into a filter", "checks": []},
    {"action": "SvcSubscribe", "zone": 0, "arguments": [("NotificationDevice", "99"), ("NotificationEvent", "SongChanged")],
     "answer": (-1, "Subscription notification failed"),
     "before": "0 \"OK\" and a subscription whose events went nowhere", "checks": []},
    {"action": "SvcUnsubscribe", "zone": 0, "arguments": [("SubscriptionID", "99")], "answer": (-1, "Unsubscribe failed"),
     "before": "0 \"OK\"", "checks": []},
    {"action": "XportNext", "zone": 0, "after": [("XportStop", 0), ("CurrentPlaylistClear", 0)], "arguments": [],
     "answer": (-2, "Error occurred when advancing the stream"),
     "before": "0 \"OK\" (and, with message boxes on, a box saying all songs had failed)", "checks": []},
]
# Refusals that the demo (two local zones) cannot show.
REFUSALS_ELSEWHERE = [
    ("SongLoadNextFromCurrentPlaylist", "a current play list whose every song fails to start", -2,
     "Error occurred when loading song", "0 \"OK\", the zone left stopped (SongLoadPrevFromCurrentPlaylist the same)"),
    ("SetInitialDXPlugin", "a known plug-in on a zone played by a network box", -2, "The stream takes no audio plugins",
     "0 \"OK\", nothing done"),
]

ROW = re.compile(r'^\s*\{"(\w+)", "(\w+)", (In|Out), "(\w+)", "((?:[^"\\]|\\.)*)"\},\s*$', re.M)


def table_arguments():
    """Action name -> its arguments, as the action bodies read them."""
    with open(ARGUMENT_TABLE) as table:
        text = table.read()
    arguments = {}
    for action, name, way, data_type, meaning in ROW.findall(text):
        arguments.setdefault(action, []).append(
            {"name": name, "direction": way.lower(), "dataType": data_type, "desc": meaning.replace('\\"', '"')})
    return arguments


def text(node, name):
    found = node.getElementsByTagName(name)
    return found[0].firstChild.data.strip() if found and found[0].firstChild else ""


def definition_actions():
    document = xml.dom.minidom.parse(DEFINITION)
    actions = []
    for action in document.getElementsByTagName("action"):
        arguments = [{name: text(argument, name) for name in ("name", "desc", "direction", "dataType")}
                     for argument in action.getElementsByTagName("argument")]
        actions.append((text(action, "name"), text(action, "desc"), arguments))
    return actions


def definition_disagreements():
    """Where the jukebox's own definition gives an action an argument the table does not give it, or gives
    it another direction, type or meaning. (The definition may leave arguments out: it offers what a
    controller or the Startup page sends.)"""
    table = table_arguments()
    wrong = []
    for name, _, arguments in definition_actions():
        for argument in arguments:
            if argument not in table.get(name, []):
                wrong.append("%s: the definition's argument %s is not the table's (%s)" % (
                    name, (argument["name"], argument["direction"], argument["dataType"], argument["desc"]),
                    [(a["name"], a["direction"], a["dataType"], a["desc"]) for a in table.get(name, [])]))
    return wrong


def library_busy():
    """The code and text of an action refused while the jukebox walks song files."""
    with open(RESULTS) as results:
        text = results.read()
    with open(MAIN_WINDOW) as window:
        said = window.read()
    return (re.search(r"kLibraryBusy = (-?\d+);", text).group(1),
            re.search(r'kLibraryRunText = "([^"]*)";', said).group(1))


def port_actions():
    with open(ACTION_TABLE) as table:
        return re.findall(r'\{\d+, "(\w+)"\}', table.read())


def action_document(action, zone, arguments, outs):
    parts = ["<actionList><action><actionName>%s</actionName><transID>1</transID><actionID>1</actionID>"
             "<subDevice>%d</subDevice>" % (action, zone)]
    for name, given in arguments:
        parts.append("<argument><name>%s</name><direction>in</direction><value>%s</value></argument>" % (name, given))
    for name in outs:
        parts.append("<argument><name>%s</name><direction>out</direction></argument>" % name)
    parts.append("</action></actionList>")
    return "".join(parts)


def out_names(action, table):
    return [argument["name"] for argument in table.get(action, []) if argument["direction"] == "out"]


def curl_line(document):
    return ("    curl -s -H 'Content-Type: text/xml' --data-binary '%s' http://127.0.0.1:%d/control"
            % (document, PORT))


def example_document(step, table):
    outs = step["outs"] if step["outs"] is not None else out_names(step["action"], table)
    return action_document(step["action"], step["zone"], step["arguments"], outs)


def check_words(check):
    if check[0] == "value":
        _, action, zone, name, expected = check
        shown = ", ".join(expected) if isinstance(expected, list) else (expected or "(empty)")
        return "%s on subDevice %d answers %s: %s" % (action, zone, name, shown)
    if check[0] == "answer":
        shown = ", ".join(check[2]) if isinstance(check[2], list) else check[2]
        return "its answer holds %s: %s" % (check[1], shown)
    if check[0] == "same":
        return "%s on subDevice %d answers %s as before" % check[1:]
    if check[0] == "code":
        _, action, zone, _, expected = check
        return "%s on subDevice %d answers %d" % (action, zone, expected)
    return "the jukebox's log names %s" % check[1]


def answer_words(answer):
    return "Answers `%d` `%s`." % answer if answer[1] else "Answers `%d` with an empty message." % answer[0]


PREAMBLE = """# The jukebox's control port

<!-- Written by scripts/control_port_doc.py from the control port's argument table
(jukebox/remote/ActionArgumentTable.cpp), its action table and the jukebox's own device definition; a test
fails when this file differs from what the script writes, and another runs every example below on the
demo jukebox. Edit the script or the tables, then run `python3 scripts/control_port_doc.py`. -->

Tonebarn listens on the port of the setting `Remote\\SocketNumber` (12130 unless set; see the README
for where to set it). A client POSTs an `actionList` document to `/control` with the content type
`text/xml`; the jukebox runs its actions one at a time, in order, and answers with one
`actionResponseList` that holds an `actionResponse` per action. The port has no authentication. An
answer never waits for a person at the jukebox's screen: a message box that an action raises (an error
with "Enable Message Boxes" on) is shown once the action has been answered, and the port goes on serving
while it is up.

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

Input arguments carry a `<value>`. A query answers only in the out arguments the request names, and
in each of them: a count or a total asked for without its list is answered too. An action sent without
its out arguments answers its return code and nothing else. An artist is named as the library's import
stores it, which drops a leading "The" with the blanks after it: "The Quavers", "The  Quavers" and
"Quavers" name the same artist (the upload merge stores it so too, and so does a SongUpdate that
changes a song's artist). An answer:

    <actionResponseList><actionResponse><actionName>QryStreamList</actionName><transID>1</transID>
    <actionID>1</actionID><actionReturnCode>0</actionReturnCode><actionReturnMsg>OK</actionReturnMsg>
    <argument><name>StreamList</name><seq>0</seq><hostvar></hostvar><arrayCount>2</arrayCount><arrayItem>
    <arrayIndex>0</arrayIndex><arrayValue>Bar</arrayValue></arrayItem>...</argument></actionResponse>
    </actionResponseList>

A single result comes in `<value>`; a list in `arrayCount` and one `arrayItem` per element. An empty
list comes as `<value>*NONE*</value>`, as does an out argument that received no value (an argument the
request sent with a value of its own answers that value).

## Return codes

| Code | Message | Meaning |
|---|---|---|
| 0 | OK (empty for the actions that store no result: the list queries and SetVolumeRampTime) | done |
| -1 | Invalid SubDevice, Invalid Volume, Invalid RampMS, Unknown audio plugin, ... | the zone named by `subDevice` does not exist, is no whole number (or none is current), or an argument is refused: a number that is not a whole number (blanks around it aside: "3.7", "1e3", "2abc" and "" are refused), a value out of the range the action takes (a RampMS outside 100 to 30000, a negative SongIndex, RowIndex or RowCount, a SongID or SongNumber below 1), a name that names nothing. A volume is never refused: SetVolumeAbsolute sets a value above 100 to 100 and one below 0 to 0, SetVolumeRelative stops at 0 and 100, and both answer 0 "OK" |
| -2 | Error occurred when loading song, ... when playing the stream, ... when advancing the stream, No song matches the selection, ... | the zone could not do it: play or pause without a song loaded, next, or a step to the next or previous song of the list, with nothing to advance to (no songs, or every song failed), a load that finds no song, a song that cannot play (its file missing, damaged, or holding less than a player's first block of sound) |
| -2 | Error occurred when reading the library: *reason*, Error occurred when adding song to playlist: *reason*, Error occurred when searching by Genre: *reason*, ... | the library could not be read, or did not store the change (a disk that fails reads or writes, a library file that cannot be changed): the action's failure text, then the library's reason. A query, list, count or search whose read failed answers so, never 0 or an empty list; SongAddToSavedPlaylist answers so for a play list it cannot read or store |
| -3 | Illegal actionName entered | no action of that name |
| {BUSY_CODE} | {BUSY_TEXT} | the jukebox is indexing or importing sound files, or merging uploads (its keys I and Z, the daily merge): the action was not run. A request that comes meanwhile, or waits behind a volume ramp when the run begins, is answered after the file under way, every action of it so (a ramp under way runs on and answers at its end); send it again once the run is done |

A refusal for the library's sake is also written to the jukebox's log, each time, with the action's name
and the library's reason. SongUpdate answers a song it cannot read or an edit the library does not
store with -1 "Error when updating song: *reason*".

XportStop unloads the zone's current song: the play list keeps its songs, but XportPlay, XportPause and
XportPlayPause answer -2 until a song is loaded again (SongLoadPlay, SongLoadByIndex, XportNext, a load).

HTTP: 200 with the answer; 400 for a document that cannot be read; 500 for another path or content
type. An error answer, and any answer to a request that asked for it (HTTP/1.0 without keep-alive,
or `Connection: close`), closes the connection.

## Uploads

A PUT stores its body in the upload folder (`Jukebox\\UploadPath`, else `<SongDbPath>\\Uploads`) under
the last part of its path, its percent-escapes decoded, and answers 200 with an `actionResponse`
document. The name is one the upload merge takes: a song document `<name>.xml` or its MP3 `<name>.mp3`.
Refused, it keeps nothing of the body, the reason goes to the jukebox's log, and the port serves on; a
refused name is answered with the rule that refused it as a plain-text body ("The upload was refused:
its name begins with a dot (a hidden file)"). An MP3 refused or cut off takes the song document sent
before it along when no MP3 of that name lies beside it, so no half pair waits in the folder; the log
says what was cut off (how many of its bytes came) and which document went:

| HTTP | When |
|---|---|
| 400 | a name the merge would not take (not `.xml` or `.mp3`, hidden, too long for the disk, a decoded `/`, `\\` or control byte, a bad `%` escape), a name that would leave the folder, a device name, no Content-Length |
| 413 | a body above 100 MB |
| 501 | a body sent in chunks (`Transfer-Encoding`) |
| 507 | the body would take the disk of the upload folder below its free-space floor (`Jukebox\\UploadMinFreeMB`, 1024 MB unless set or set to no number of megabytes; 0 keeps none), the bytes the uploads under way still bring counted as gone: told by the Content-Length before any byte of the body is read, and checked again while the body is written; or the disk is full |
| 500 | the upload folder or the file cannot be written |

The upload merge (daily at `Jukebox\\UploadMergeTime`, or at once with the key Z) adds each complete
song document and MP3 pair of the folder to the library. A pair whose song document or MP3 cannot be
read moves to the folder `Failed` in the upload folder and stays there, for the sender to look at, until
the venue's operator deletes it: nothing clears that folder by itself. A pair that met a passing trouble
(no room in the library's storage, a failed copy, a library that could not be read, said in the log with
its reason) stays in the upload folder for the next merge.
"""


def argument_table(arguments):
    if not arguments:
        return ["No arguments.\n"]
    lines = ["| Argument | Direction | Type | Meaning |", "|---|---|---|---|"]
    for argument in arguments:
        lines.append("| %s | %s | %s | %s |" % (argument["name"], argument["direction"], argument["dataType"],
                                                 argument["desc"]))
    return lines + [""]


def write():
    table = table_arguments()
    steps = {}
    for number, step in enumerate(EXAMPLES, 1):
        steps.setdefault(step["action"], number)
    busy_code, busy_text = library_busy()
    lines = [PREAMBLE.replace("{BUSY_CODE}", busy_code).replace("{BUSY_TEXT}", busy_text)]
    lines.append("## Actions of the device definition\n")
    lines.append("These are the actions the jukebox's own definition (`sysdevices/<id>.xml`, copied into the start\n"
                 "directories) describes: the ones a controller's `DEVICECMD` and the jukebox's Startup page can use.\n"
                 "Each returns 0, or a negative code of the table above.\n")
    described = set()
    for name, description, _ in definition_actions():
        described.add(name)
        lines.append("### %s\n\n%s.\n" % (name, description))
        lines.extend(argument_table(table.get(name, [])))
        lines.append("Example: step %d of the walk below.\n" % steps[name])
    lines.append("## Other actions of the port\n\nThe port also takes these actions, which the definition does "
                 "not describe (send them in an actionList of your own):\n")
    lines.append("| Action | What it does | Arguments |\n|---|---|---|")
    for name in port_actions():
        if name in described:
            continue
        arguments = table.get(name, [])
        ins = ", ".join(a["name"] for a in arguments if a["direction"] == "in")
        outs = ", ".join(a["name"] for a in arguments if a["direction"] == "out")
        words = "; ".join(part for part in (ins and "in: " + ins, outs and "out: " + outs) if part) or "none"
        what = IR_TEXT if name.startswith("IR") else OTHER_ACTIONS[name]
        if name in steps:
            what += " (step %d of the walk below)" % steps[name]
        lines.append("| %s | %s | %s |" % (name, what, words))
    lines.append("\nTheir arguments:\n")
    for name in port_actions():
        if name in described or not table.get(name):
            continue
        lines.append("#### %s\n" % name)
        lines.extend(argument_table(table[name]))
    lines.append("## A walk through the demo library\n")
    lines.append("Start the demo jukebox with `bash scripts/demo.sh --fresh` (its library: the artists The Quavers,\n"
                 "Mabel Rook and Hollow Pines; the albums House Lights, Side Door and Cellar Tapes; the genres Jazz,\n"
                 "Folk and Rock; the zones Bar and Terrace) and run these in order: each step starts where the one\n"
                 "before left the jukebox. Song numbers are those of the demo's import: 1 Morning Tide, 2 Copper\n"
                 "Lanterns, ..., 5 Paper Boats, ..., 12 Last Orders.\n")
    for number, step in enumerate(EXAMPLES, 1):
        lines.append("### Step %d: %s\n" % (number, step["action"]))
        lines.append(curl_line(example_document(step, table)) + "\n")
        lines.append("%s %s.\n" % (answer_words(step["answer"]), step["says"][0].upper() + step["says"][1:]))
        if step["checks"]:
            lines.append("Then: " + "; ".join(check_words(check) for check in step["checks"]) + ".\n")
    lines.append("## Refused requests\n")
    lines.append("These requests used to be answered 0 \"OK\" while nothing (or something other than asked) was done;\n"
                 "they are refused now, and the zone stays as it was. Each runs on the demo after the walk above.\n")
    lines.append("| Action | subDevice | Arguments | Answer now | Answer before |\n|---|---|---|---|---|")
    for refusal in REFUSALS:
        arguments = ", ".join("%s=%s" % pair for pair in refusal["arguments"]) or "none"
        if "after" in refusal:
            arguments += " (after %s)" % " and ".join("%s on subDevice %d" % step for step in refusal["after"])
        lines.append("| %s | %d | %s | %d \"%s\" | %s |" % (refusal["action"], refusal["zone"], arguments,
                                                        refusal["answer"][0], refusal["answer"][1], refusal["before"]))
    for action, case, number, message, before in REFUSALS_ELSEWHERE:
        lines.append("| %s | | %s | %d \"%s\" | %s |" % (action, case, number, message, before))
    lines.append("")
    return "\n".join(lines)


def main():
    wrong = definition_disagreements()
    for line in wrong:
        print("resources/jukebox/sysdevices: " + line)
    document = write()
    if len(sys.argv) > 1 and sys.argv[1] == "--check":
        with open(DOCUMENT) as current:
            if current.read() != document:
                print("docs/CONTROL-PORT.md differs from what scripts/control_port_doc.py writes; run it")
                return 1
        return 1 if wrong else 0
    with open(DOCUMENT, "w") as out:
        out.write(document)
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
