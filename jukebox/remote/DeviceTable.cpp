/*
 * Builds the table of known devices from the start directory's config\project.xml. ReadProjectX
 * walks every "device" element, ReadFields gathers its children into ProjectFields, and Insert
 * turns those into a CDeviceDescription keyed by device number. Insert also sets the description's
 * base folder and has it read its own description file. Find looks a number up later; the map
 * keeps ownership of every description.
 */
#include "jukebox/remote/DeviceTable.h"

#include "jukebox/services/JukeboxServices.h"
#include "jukebox/remote/DefinitionXml.h"
#include "platform/core/CrtNumbers.h"
#include "platform/core/Paths.h"
#include "platform/xml/XmlDom.h"

// The fields of one device element. A child that is missing leaves its default of 0 or empty.
struct CDeviceTable::ProjectFields {
  LONG number = 0;
  CString name;
  CString description;
  CString uid;
  CString address;
  LONG port = 0;
  CString connectionParameters;
};

// Names arrive upper-cased and are compared for equality, not by prefix, so "devnum" matches but
// "DEVNUMBER" does not. When a child repeats, the last one wins.
CDeviceTable::ProjectFields CDeviceTable::ReadFields(const IXMLDOMNode& device) {
  ProjectFields fields;
  definition_xml::ForEachChild(device, [&fields](const CString& name, const IXMLDOMNode& child) {
    if (name == "DEVNUM") fields.number = qh_atol(child.text().GetString());
    else if (name == "DEVNAME") fields.name = child.text();
    else if (name == "DEVDESC") fields.description = child.text();
    else if (name == "DEVUID") fields.uid = child.text();
    else if (name == "SVCADDRESS") fields.address = child.text();
    else if (name == "SVCPORT") fields.port = qh_atol(child.text().GetString());
    else if (name == "CONNECTIONPARMS") fields.connectionParameters = child.text();
  });
  return fields;
}

// Returns 0 when done, -2 when the file did not load, -4 on a null node and -99 on any exception.
// Devices inserted before a -4 or -99 stay in the table.
int CDeviceTable::ReadProjectX(const CString& startDirectory) {
  try {
    DOMDocument document;
    const CString path = startDirectory + "\\config\\project.xml";
    if (!document.load(path.GetString())) {
      // Without the file the jukebox simply knows no devices; a file that is there but broken is said.
      if (IsUnreadableDocument(document))
        if (CJukeboxServices* services = JukeboxServices())
          services->WriteErrorLog("E", "Main", "ReadProjectX: " + DescribeLoadFailure(path, document) +
                                                   "; no devices are known.");
      return -2;
    }
    IXMLDOMNodeList devices = document.getElementsByTagName("device");
    for (long i = 0; i < devices.length(); ++i) {
      IXMLDOMNode device = devices.item(i);
      if (!device) return -4;
      Insert(ReadFields(device), startDirectory);
    }
    return 0;
  } catch (...) {
    return -99;
  }
}

void CDeviceTable::Insert(const ProjectFields& fields, const CString& startDirectory) {
  auto description = std::make_unique<CDeviceDescription>();
  description->SetProjectInfo(fields.number, fields.name, fields.description, fields.uid, fields.address, fields.port,
                              fields.connectionParameters);
  // A device without DEVNUM gets key 0.
  const DWORD key = static_cast<DWORD>(fields.number);
  auto [entry, inserted] = m_devices.emplace(key, std::move(description));
  CJukeboxServices* services = JukeboxServices();
  // On a repeated number the first device stays. The later description is dropped after the log
  // line.
  if (!inserted) {
    CString text;
    text.Format("Duplicate device numbers detected (DeviceID %lu). Check your project.xml file.",
                static_cast<unsigned long>(key));
    if (services) services->WriteErrorLog("E", "Main", text);
    return;
  }
  // The base folder is set for every inserted device, including one whose description file is
  // refused below.
  entry->second->SetBaseFolder(startDirectory);
  // The id names a file below "\sysdevices"; one that would reach outside it is not read, and the
  // device keeps its project fields as it does with a missing description file.
  CString checked;
  // An empty uid skips the folder check and goes straight to Read.
  if (!fields.uid.IsEmpty() && !qh::JoinUnderFolder("sysdevices", (fields.uid + ".xml").GetString(), checked)) {
    if (services)
      services->WriteErrorLog("E", "Main", "ReadProjectX: Device " + fields.name + " names a description file outside "
                                               "sysdevices (" + fields.uid + "); it is not read.");
    return;
  }
  entry->second->Read();
}

CDeviceDescription* CDeviceTable::Find(DWORD deviceNumber) const {
  auto it = m_devices.find(deviceNumber);
  // Null for a number the table does not hold; the map keeps ownership of the pointer returned.
  return it == m_devices.end() ? nullptr : it->second.get();
}
