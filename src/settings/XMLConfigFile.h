#pragma once

#include "util/DateConversion.h"
#include "util/Extended.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <pugixml.hpp>

// Returns true to stop the iteration.
using TXMLIterationProc = std::function<bool(pugi::xml_node Node, const QString& Data)>;

// A key-value store held as an XML document: a root element whose first child holds the sections,
// sections holding value elements. Values can also be addressed by XPath relative to the root.
// Everything works on the document in memory; only UpdateFile writes the file.
class TXMLConfigFile {
  public:
    // From a file; a missing or unreadable file starts from Header.
    TXMLConfigFile(const QString& AFileName, const QString& Header);
    // From XML text; text that does not parse starts from an empty document.
    explicit TXMLConfigFile(const QString& AXMLData);

    QString FileName() const { return fFileName; }
    bool FailedToLoad() const { return fFailedToLoad; }
    QString XMLText() const;

    // Writes the document, indented; with DeleteIfEmpty and a root without children the file is
    // removed instead. Throws std::runtime_error when the file cannot be written.
    void UpdateFile(bool DeleteIfEmpty);

    QString ReadString(const QString& Section, const QString& Name, const QString& Default) const;
    void WriteString(const QString& Section, const QString& Name, const QString& Value);
    int ReadInteger(const QString& Section, const QString& Name, int Default) const;
    void WriteInteger(const QString& Section, const QString& Name, int Value);
    bool ReadBool(const QString& Section, const QString& Name, bool Default) const;
    void WriteBool(const QString& Section, const QString& Name, bool Value);
    TExtended ReadFloat(const QString& Section, const QString& Name, TExtended Default) const;
    void WriteFloat(const QString& Section, const QString& Name, TExtended Value);
    TDateTime ReadDateTime(const QString& Section, const QString& Name, TDateTime Default) const;
    void WriteDateTime(const QString& Section, const QString& Name, TDateTime Value);
    // Appends the decoded bytes to Value; returns their number (0 for an empty value).
    int ReadBinaryStream(const QString& Section, const QString& Name, QByteArray& Value) const;
    void WriteBinaryStream(const QString& Section, const QString& Name, const QByteArray& Value);
    QString ReadXML(const QString& Section, const QString& Name, const QString& Default) const;
    void WriteXML(const QString& Section, const QString& Name, const QString& Value);
    bool ValueExists(const QString& Section, const QString& Name) const;
    void DeleteValue(const QString& Section, const QString& Name);
    void DeleteSection(const QString& Section);
    void IterateSection(const QString& Section, const QString& Data, const TXMLIterationProc& CallBack) const;

    QString SelectXPath(const QString& APath) const;
    bool SelectXPathBool(const QString& APath, bool Def) const;
    bool PathExists(const QString& APath) const;
    void ForceNodes(const QString& APath);
    // Creates Name below the node APath selects; sets its text only when Value is not empty.
    void WriteValue(const QString& APath, const QString& Name, const QString& Value);
    void WriteBoolValue(const QString& APath, const QString& Name, bool Value);
    // Replaces the content of the element APath selects by Value, also when Value is empty.
    void SetXPathText(const QString& APath, const QString& Value);
    void DeleteNode(const QString& AParent, const QString& ANode);

    // The Float encoding: at most 15 significant digits and always a decimal comma.
    static QString FloatToConfigText(TExtended Value);
    static bool ConfigTextToFloat(const QString& Text, TExtended& Value);

  private:
    pugi::xml_node FindValueNode(const QString& Section, const QString& Name, bool Create) const;
    pugi::xml_node SelectNode(const QString& APath) const;

    pugi::xml_document XML;
    QString fFileName;
    bool fFailedToLoad = false;
};
