#include "settings/XMLConfigFile.h"

#include "util/FileIO.h"

#include <QFile>
#include <charconv>
#include <sstream>
#include <stdexcept>

namespace {

std::string Utf8(const QString& S) {
    return S.toStdString();
}

QString RemoveBlanks(const QString& S) {
    QString R = S;
    R.remove(u' ');
    R.remove(u'\t');
    return R;
}

QString NodeText(pugi::xml_node Node) {
    return QString::fromUtf8(Node.text().get());
}

void SetNodeText(pugi::xml_node Node, const QString& Value) {
    while (Node.first_child())
        Node.remove_child(Node.first_child());
    Node.text().set(Utf8(Value).c_str());
}

bool ParseInteger(const QString& Text, int& Value) {
    bool Ok = false;
    const int V = Text.trimmed().toInt(&Ok, 10);
    if (Ok)
        Value = V;
    return Ok;
}

QString NodeMarkup(pugi::xml_node Node) {
    std::ostringstream Out;
    Node.print(Out, "", pugi::format_raw);
    return QString::fromStdString(Out.str());
}

} // namespace

TXMLConfigFile::TXMLConfigFile(const QString& AFileName, const QString& Header) : fFileName(AFileName) {
    QFile File(AFileName);
    bool Loaded = false;
    if (File.exists()) {
        if (File.open(QIODevice::ReadOnly)) {
            const QByteArray Data = File.readAll();
            Loaded = XML.load_buffer(Data.constData(), static_cast<size_t>(Data.size()));
        }
        fFailedToLoad = !Loaded;
    }
    if (!Loaded) {
        XML.reset();
        XML.load_string(Utf8(Header).c_str());
    }
}

TXMLConfigFile::TXMLConfigFile(const QString& AXMLData) {
    if (!XML.load_string(Utf8(AXMLData).c_str())) {
        fFailedToLoad = true;
        XML.reset();
    }
}

QString TXMLConfigFile::XMLText() const {
    std::ostringstream Out;
    XML.save(Out, "  ", pugi::format_default, pugi::encoding_utf8);
    return QString::fromStdString(Out.str());
}

void TXMLConfigFile::UpdateFile(bool DeleteIfEmpty) {
    if (fFileName.isEmpty())
        return;
    const pugi::xml_node Root = XML.document_element();
    if (Root.first_child() || !DeleteIfEmpty) {
        std::ostringstream Out;
        // The declaration is written whatever the document had, always as XML 1.0 in UTF-8.
        Out << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
        XML.save(Out, "  ", pugi::format_indent | pugi::format_no_declaration, pugi::encoding_utf8);
        const std::string Text = Out.str();
        const QString Error = SaveToFile(fFileName, QByteArray::fromStdString(Text));
        if (!Error.isEmpty())
            throw std::runtime_error(Error.toStdString());
    } else if (QFile::exists(fFileName)) {
        QFile::remove(fFileName);
    }
}

pugi::xml_node TXMLConfigFile::FindValueNode(const QString& Section, const QString& Name, bool Create) const {
    const std::string S = Utf8(RemoveBlanks(Section));
    const std::string N = Utf8(RemoveBlanks(Name));
    pugi::xml_node Container = XML.document_element().first_child();
    while (Container && Container.type() != pugi::node_element)
        Container = Container.next_sibling();
    if (!Container || S.empty() || N.empty())
        return {};
    pugi::xml_node SectionNode = Container.child(S.c_str());
    if (!SectionNode) {
        if (!Create)
            return {};
        SectionNode = Container.append_child(S.c_str());
    }
    pugi::xml_node Value = SectionNode.child(N.c_str());
    if (!Value && Create)
        Value = SectionNode.append_child(N.c_str());
    return Value;
}

QString TXMLConfigFile::ReadString(const QString& Section, const QString& Name,
                                   const QString& Default) const {
    const pugi::xml_node Node = FindValueNode(Section, Name, false);
    return Node ? NodeText(Node) : Default;
}

void TXMLConfigFile::WriteString(const QString& Section, const QString& Name, const QString& Value) {
    if (pugi::xml_node Node = FindValueNode(Section, Name, true))
        SetNodeText(Node, Value);
}

int TXMLConfigFile::ReadInteger(const QString& Section, const QString& Name, int Default) const {
    const pugi::xml_node Node = FindValueNode(Section, Name, false);
    int Value = Default;
    return Node && ParseInteger(NodeText(Node), Value) ? Value : Default;
}

void TXMLConfigFile::WriteInteger(const QString& Section, const QString& Name, int Value) {
    WriteString(Section, Name, QString::number(Value));
}

bool TXMLConfigFile::ReadBool(const QString& Section, const QString& Name, bool Default) const {
    const pugi::xml_node Node = FindValueNode(Section, Name, false);
    return Node ? NodeText(Node) != QStringLiteral("0") : Default;
}

void TXMLConfigFile::WriteBool(const QString& Section, const QString& Name, bool Value) {
    WriteString(Section, Name, Value ? QStringLiteral("1") : QStringLiteral("0"));
}

QString TXMLConfigFile::FloatToConfigText(TExtended Value) {
    char Buf[64];
    const auto [Ptr, Ec] = std::to_chars(Buf, Buf + sizeof(Buf), Value, std::chars_format::general, 15);
    QString Text = Ec == std::errc() ? QString::fromLatin1(Buf, Ptr - Buf) : QStringLiteral("0");
    Text.replace(u'.', u',');
    return Text;
}

bool TXMLConfigFile::ConfigTextToFloat(const QString& Text, TExtended& Value) {
    const QString T = Text.trimmed();
    if (T.isEmpty() || T.contains(u'.') || T.count(u',') > 1)
        return false;
    std::string Ascii = QString(T).replace(u',', u'.').toStdString();
    if (!Ascii.empty() && Ascii[0] == '+')
        Ascii.erase(0, 1);
    TExtended V = 0;
    const auto [Ptr, Ec] = std::from_chars(Ascii.data(), Ascii.data() + Ascii.size(), V);
    if (Ec != std::errc() || Ptr != Ascii.data() + Ascii.size())
        return false;
    Value = V;
    return true;
}

TExtended TXMLConfigFile::ReadFloat(const QString& Section, const QString& Name, TExtended Default) const {
    const pugi::xml_node Node = FindValueNode(Section, Name, false);
    TExtended Value = Default;
    return Node && ConfigTextToFloat(NodeText(Node), Value) ? Value : Default;
}

void TXMLConfigFile::WriteFloat(const QString& Section, const QString& Name, TExtended Value) {
    WriteString(Section, Name, FloatToConfigText(Value));
}

TDateTime TXMLConfigFile::ReadDateTime(const QString& Section, const QString& Name, TDateTime Default) const {
    return static_cast<TDateTime>(ReadFloat(Section, Name, Default));
}

void TXMLConfigFile::WriteDateTime(const QString& Section, const QString& Name, TDateTime Value) {
    WriteFloat(Section, Name, Value);
}

int TXMLConfigFile::ReadBinaryStream(const QString& Section, const QString& Name, QByteArray& Value) const {
    const QString Text = ReadString(Section, Name, QString());
    if (Text.isEmpty())
        return 0;
    const QByteArray Bytes = QByteArray::fromHex(Text.toLatin1());
    Value.append(Bytes);
    return static_cast<int>(Bytes.size());
}

void TXMLConfigFile::WriteBinaryStream(const QString& Section, const QString& Name, const QByteArray& Value) {
    WriteString(Section, Name, QString::fromLatin1(Value.toHex().toUpper()));
}

QString TXMLConfigFile::ReadXML(const QString& Section, const QString& Name, const QString& Default) const {
    const pugi::xml_node Node = FindValueNode(Section, Name, false);
    return Node ? NodeMarkup(Node) : Default;
}

void TXMLConfigFile::WriteXML(const QString& Section, const QString& Name, const QString& Value) {
    pugi::xml_document Parsed;
    if (!Parsed.load_string(Utf8(Value).c_str()))
        throw std::runtime_error("Not well-formed XML");
    pugi::xml_node Node = FindValueNode(Section, Name, true);
    if (!Node)
        return;
    while (Node.first_child())
        Node.remove_child(Node.first_child());
    Node.append_copy(Parsed.document_element());
}

bool TXMLConfigFile::ValueExists(const QString& Section, const QString& Name) const {
    return static_cast<bool>(FindValueNode(Section, Name, false));
}

void TXMLConfigFile::DeleteValue(const QString& Section, const QString& Name) {
    pugi::xml_node Container = XML.document_element().first_child();
    pugi::xml_node SectionNode = Container.child(Utf8(Section).c_str());
    if (SectionNode)
        SectionNode.remove_child(Utf8(Name).c_str());
}

void TXMLConfigFile::DeleteSection(const QString& Section) {
    pugi::xml_node Container = XML.document_element().first_child();
    Container.remove_child(Utf8(Section).c_str());
}

void TXMLConfigFile::IterateSection(const QString& Section, const QString& Data,
                                    const TXMLIterationProc& CallBack) const {
    if (!CallBack)
        return;
    const pugi::xml_node Container = XML.document_element().first_child();
    const pugi::xml_node SectionNode = Container.child(Utf8(Section).c_str());
    for (pugi::xml_node Child = SectionNode.first_child(); Child; Child = Child.next_sibling())
        if (CallBack(Child, Data))
            break;
}

pugi::xml_node TXMLConfigFile::SelectNode(const QString& APath) const {
    const pugi::xml_node Root = XML.document_element();
    if (APath.isEmpty())
        return Root;
    try {
        return Root.select_node(Utf8(APath).c_str()).node();
    } catch (const pugi::xpath_exception&) {
        return {};
    }
}

QString TXMLConfigFile::SelectXPath(const QString& APath) const {
    const pugi::xml_node Node = SelectNode(APath);
    if (!Node)
        return {};
    return QString::fromUtf8(Node.type() == pugi::node_element ? Node.text().get() : Node.value());
}

bool TXMLConfigFile::SelectXPathBool(const QString& APath, bool Def) const {
    const pugi::xml_node Node = SelectNode(APath);
    return Node ? SelectXPath(APath) != QStringLiteral("0") : Def;
}

bool TXMLConfigFile::PathExists(const QString& APath) const {
    return static_cast<bool>(SelectNode(APath));
}

void TXMLConfigFile::ForceNodes(const QString& APath) {
    QString Path = APath;
    if (Path.startsWith(u'/'))
        Path.remove(0, 1);
    if (Path.isEmpty())
        return;
    pugi::xml_node Node = XML.document_element();
    for (const QString& Piece : Path.split(u'/')) {
        if (Piece.isEmpty())
            continue;
        const std::string Name = Utf8(Piece);
        pugi::xml_node Child = Node.child(Name.c_str());
        Node = Child ? Child : Node.append_child(Name.c_str());
    }
}

void TXMLConfigFile::WriteValue(const QString& APath, const QString& Name, const QString& Value) {
    pugi::xml_node Parent = SelectNode(APath);
    if (!Parent)
        return;
    const std::string N = Utf8(RemoveBlanks(Name));
    pugi::xml_node Node = Parent.child(N.c_str());
    if (!Node)
        Node = Parent.append_child(N.c_str());
    if (!Value.isEmpty())
        SetNodeText(Node, Value);
}

void TXMLConfigFile::WriteBoolValue(const QString& APath, const QString& Name, bool Value) {
    WriteValue(APath, Name, Value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TXMLConfigFile::SetXPathText(const QString& APath, const QString& Value) {
    pugi::xml_node Node = SelectNode(APath);
    if (Node && Node.type() == pugi::node_element)
        SetNodeText(Node, Value);
}

void TXMLConfigFile::DeleteNode(const QString& AParent, const QString& ANode) {
    pugi::xml_node Parent = SelectNode(AParent);
    if (Parent)
        Parent.remove_child(Utf8(ANode).c_str());
}
