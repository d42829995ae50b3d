#include "core/LedgerFile.h"

#include "util/FileIO.h"
#include "util/GeneralHelpers.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <unordered_map>

namespace {

constexpr int kFixedRecordBytes = 95; // 71 bytes of fixed fields and six 4-byte text lengths

class TWriter {
  public:
    explicit TWriter(char* Begin) : fBegin(Begin), fPos(Begin) {}
    void Int32(std::int32_t V) { Raw(qToLittleEndian(V)); }
    void Int64(std::int64_t V) { Raw(qToLittleEndian(V)); }
    void Bool(bool V) { *fPos++ = V ? 1 : 0; }
    void Double(double V) {
        std::uint64_t Bits;
        std::memcpy(&Bits, &V, 8);
        Raw(qToLittleEndian(Bits));
    }
    void Extended(TExtended V) {
        const TExtendedBytes B = EncodeExtended(V);
        std::memcpy(fPos, B.data(), B.size());
        fPos += B.size();
    }
    void Text(const QString& S) {
        const std::int32_t Bytes = static_cast<std::int32_t>(S.size() * 2);
        Int32(Bytes);
        if constexpr (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
            std::memcpy(fPos, S.utf16(), static_cast<size_t>(Bytes));
            fPos += Bytes;
        } else {
            for (const QChar C : S)
                Raw(qToLittleEndian(C.unicode()));
        }
    }
    qsizetype Written() const { return fPos - fBegin; }

  private:
    template <class T> void Raw(T V) {
        std::memcpy(fPos, &V, sizeof(T));
        fPos += sizeof(T);
    }
    char* fBegin;
    char* fPos;
};

qsizetype TextBytes(const QString& S) {
    return 4 + S.size() * 2;
}

// Exchange names and symbols repeat across a ledger: one shared copy each keeps a large ledger small.
class TTextPool {
  public:
    QString Intern(const char16_t* Data, qsizetype Len) {
        if (Len > 16 || fPool.size() > 4096)
            return QString(reinterpret_cast<const QChar*>(Data), Len);
        const std::u16string_view Key(Data, static_cast<size_t>(Len));
        if (auto It = fPool.find(Key); It != fPool.end())
            return It->second;
        QString S(reinterpret_cast<const QChar*>(Data), Len);
        const std::u16string_view StoredKey(reinterpret_cast<const char16_t*>(S.utf16()),
                                            static_cast<size_t>(Len));
        fPool.emplace(StoredKey, S);
        return S;
    }

  private:
    std::unordered_map<std::u16string_view, QString> fPool;
};

class TReader {
  public:
    TReader(QByteArrayView Data) : fPos(Data.data()), fEnd(Data.data() + Data.size()) {}

    bool AtEnd() const { return fPos >= fEnd; }
    qsizetype Remaining() const { return fEnd - fPos; }
    bool Int32(std::int32_t& V) { return Raw(V); }
    bool Int64(std::int64_t& V) { return Raw(V); }
    bool Bool(bool& V) {
        if (fEnd - fPos < 1)
            return Fail();
        V = *fPos++ != 0;
        return true;
    }
    bool Double(double& V) {
        std::uint64_t Bits;
        if (!Raw(Bits))
            return false;
        std::memcpy(&V, &Bits, 8);
        return true;
    }
    bool Extended(TExtended& V) {
        if (fEnd - fPos < 10)
            return Fail();
        V = DecodeExtended(reinterpret_cast<const std::uint8_t*>(fPos));
        fPos += 10;
        return true;
    }
    // A length of 0 or less is an empty text; an odd length or one beyond the end is damage.
    bool Text(QString& S, TTextPool* Pool = nullptr) {
        std::int32_t L;
        if (!Int32(L))
            return false;
        if (L <= 0) {
            S.clear();
            return true;
        }
        if ((L & 1) != 0 || L > fEnd - fPos)
            return Fail();
        const qsizetype Units = L / 2;
        if constexpr (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
            // The file gives no alignment: copy the bytes rather than read char16_t in place.
            char16_t Short[16];
            if (Pool && Units <= 16) {
                std::memcpy(Short, fPos, static_cast<size_t>(L));
                S = Pool->Intern(Short, Units);
            } else {
                S = QString(Units, Qt::Uninitialized);
                std::memcpy(S.data(), fPos, static_cast<size_t>(L));
            }
        } else {
            S.resize(Units);
            for (qsizetype I = 0; I < Units; ++I)
                S[I] = QChar(qFromLittleEndian<char16_t>(fPos + 2 * I));
        }
        fPos += L;
        return true;
    }

  private:
    template <class T> bool Raw(T& V) {
        if (fEnd - fPos < static_cast<std::ptrdiff_t>(sizeof(T)))
            return Fail();
        V = qFromLittleEndian<T>(fPos);
        fPos += sizeof(T);
        return true;
    }
    static bool Fail() { return false; }
    const char* fPos;
    const char* fEnd;
};

bool ReadTradeRecord(TReader& R, TTradeData& T, TTextPool& Pool) {
    return R.Int32(T.ID) && R.Text(T.Exchange, &Pool) && R.Text(T.Comment) && R.Text(T.OrderId) &&
           R.Text(T.SymbolLeft, &Pool) && R.Text(T.SymbolRight, &Pool) && R.Bool(T.IsBuyer) &&
           R.Double(T.Date) && R.Int64(T.Timestamp) && R.Extended(T.Qty) && R.Extended(T.Price) &&
           R.Text(T.CommissionSymbol, &Pool) && R.Extended(T.CommissionQty) && R.Bool(T.IsDeposit) &&
           R.Bool(T.IsWithdrawal) && R.Extended(T.Qty) && R.Double(T.Modified);
}

void WriteTradeRecord(TWriter& W, const TTradeData& T) {
    W.Int32(T.ID);
    W.Text(T.Exchange);
    W.Text(T.Comment);
    W.Text(T.OrderId);
    W.Text(T.SymbolLeft);
    W.Text(T.SymbolRight);
    W.Bool(T.IsBuyer);
    W.Double(T.Date);
    W.Int64(T.Timestamp);
    W.Extended(T.Qty);
    W.Extended(T.Price);
    W.Text(T.CommissionSymbol);
    W.Extended(T.CommissionQty);
    W.Bool(T.IsDeposit);
    W.Bool(T.IsWithdrawal);
    W.Extended(T.Qty); // the copy readers take
    W.Double(T.Modified);
}

// Calls Pump at most about every 10 ms: often enough for a responsive window, rarely enough that
// a million records do not spend their time in the event loop.
class TPumpClock {
  public:
    explicit TPumpClock(const std::function<void()>& Pump) : fPump(Pump) { fTimer.start(); }
    void Tick() {
        if (fPump && fTimer.elapsed() >= 10) {
            fPump();
            fTimer.restart();
        }
    }

  private:
    const std::function<void()>& fPump;
    QElapsedTimer fTimer;
};

} // namespace

void SerializeLedgerInPieces(const TLedger& Ledger, std::int32_t WriterVersion, qsizetype PieceBytes,
                             const std::function<bool(QByteArrayView)>& Piece) {
    QByteArray Buffer;
    Buffer.reserve(PieceBytes + 64 * 1024);
    bool Going = true;
    // Each part is written in place at the buffer's end; a full buffer goes out and is used again.
    const auto Add = [&](qsizetype Bytes, const auto& Write) {
        if (!Going)
            return;
        const qsizetype At = Buffer.size();
        Buffer.resize(At + Bytes);
        TWriter W(Buffer.data() + At);
        Write(W);
        Q_ASSERT(W.Written() == Bytes);
        if (Buffer.size() >= PieceBytes) {
            Going = Piece(Buffer);
            Buffer.resize(0);
        }
    };
    qsizetype Head = 16 + TextBytes(Ledger.DatabaseId) + 4;
    for (const auto& Coin : Ledger.FundsList)
        Head += TextBytes(Coin->Sym) + 10;
    Add(Head, [&](TWriter& W) {
        W.Int32(WriterVersion);
        W.Int32(LedgerFormatVersion);
        W.Int32(Ledger.TradesList.Count());
        W.Int32(LastTradeId.load());
        W.Text(Ledger.DatabaseId);
        W.Int32(static_cast<std::int32_t>(Ledger.FundsList.Count()));
        for (const auto& Coin : Ledger.FundsList) {
            W.Text(Coin->Sym);
            W.Extended(Coin->Qty);
        }
    });
    Ledger.TradesList.ForEach([&](int, const TTradeData* T) {
        const qsizetype Bytes = kFixedRecordBytes + 2 * (T->Exchange.size() + T->Comment.size() +
                                                         T->OrderId.size() + T->SymbolLeft.size() +
                                                         T->SymbolRight.size() + T->CommissionSymbol.size());
        Add(Bytes, [T](TWriter& W) { WriteTradeRecord(W, *T); });
    });
    if (Going && !Buffer.isEmpty())
        Piece(Buffer);
}

QByteArray SerializeLedger(const TLedger& Ledger, std::int32_t WriterVersion) {
    QByteArray Out;
    SerializeLedgerInPieces(Ledger, WriterVersion, 1 << 20, [&Out](QByteArrayView Piece) {
        Out.append(Piece);
        return true;
    });
    return Out;
}

namespace {

// The file read in windows of a few megabytes: a record is parsed from the window, and a record that
// runs past its end is read again once the window moves on. Only the window is held, never the
// whole file, so loading a large ledger costs the ledger's memory and little more.
class TWindowedInput {
  public:
    explicit TWindowedInput(QIODevice& In) : fIn(In) { Fill(); }

    // Runs Read over the unread bytes. When it fails before the end of the input, the window is
    // moved up (and widened when one record fills it) and Read runs again; its last run stands.
    // True when Read succeeded; the bytes it read are then consumed.
    template <class F> bool Next(F&& Read) {
        for (;;) {
            TReader R(QByteArrayView(fBuf.constData() + fStart, fBuf.size() - fStart));
            if (Read(R)) {
                fStart = fBuf.size() - R.Remaining();
                return true;
            }
            if (fEnd || !Fill())
                return false;
        }
    }
    bool AtEnd() const { return fEnd && fStart >= fBuf.size(); }
    QString Error() const { return fError; }

  private:
    bool Fill() {
        fBuf.remove(0, fStart);
        fStart = 0;
        const qsizetype Want = std::max<qsizetype>(kWindow, fBuf.size() * 2);
        const qsizetype Had = fBuf.size();
        fBuf.resize(Want);
        const qint64 Got = fIn.read(fBuf.data() + Had, Want - Had);
        if (Got < 0) {
            fError = fIn.errorString();
            fBuf.resize(Had);
            fEnd = true;
            return false;
        }
        fBuf.resize(Had + Got);
        if (Got < Want - Had && fIn.atEnd())
            fEnd = true;
        return Got > 0;
    }

    static constexpr qsizetype kWindow = 4 << 20;
    QIODevice& fIn;
    QByteArray fBuf;
    qsizetype fStart = 0;
    bool fEnd = false;
    QString fError;
};

TLoadStatus ParseLedgerInput(TWindowedInput& In, qint64 Size, TLedger& Ledger,
                             const std::function<void()>& Pump) {
    Ledger.ClearTrades();
    std::int32_t WriterVersion = 0, FormatVersion = 0, TradeCount = 0, StoredLastId = 0;
    if (!In.Next([&](TReader& R) {
            return R.Int32(WriterVersion) && R.Int32(FormatVersion) && R.Int32(TradeCount) &&
                   R.Int32(StoredLastId);
        }))
        return TLoadStatus::Loaded;
    if (FormatVersion > LedgerFormatVersion)
        return TLoadStatus::NewerFormat;
    LastTradeId.store(StoredLastId);
    if (!In.Next([&](TReader& R) { return R.Text(Ledger.DatabaseId); }))
        return TLoadStatus::Loaded;
    TPumpClock Clock(Pump);
    TTextPool Pool;
    std::int32_t FundsCount = 0;
    if (!In.Next([&](TReader& R) { return R.Int32(FundsCount); }))
        return TLoadStatus::Loaded;
    for (; FundsCount > 0 && !In.AtEnd(); --FundsCount) {
        QString Sym;
        TExtended Qty = 0;
        const bool Complete = In.Next([&](TReader& R) {
            Sym.clear();
            Qty = 0;
            return R.Text(Sym) && R.Extended(Qty);
        });
        if (TCoinStatus* Known = Ledger.FundsList.Find(Sym))
            Known->Qty += Qty; // a symbol stored twice keeps the sum
        else
            Ledger.FundsList.Add(std::make_unique<TCoinStatus>(Sym, Qty));
        if (!Complete)
            return TLoadStatus::Loaded;
    }
    // The announced count may be damaged: reserve no more than the rest of the file can hold.
    const qint64 MaxRecords = Size / kFixedRecordBytes;
    Ledger.TradesList.Reserve(static_cast<int>(std::min<qint64>(std::max(TradeCount, 0), MaxRecords)));
    for (; TradeCount > 0 && !In.AtEnd(); --TradeCount) {
        std::unique_ptr<TTradeData> T;
        const bool Complete = In.Next([&](TReader& R) {
            T = std::make_unique<TTradeData>();
            return ReadTradeRecord(R, *T, Pool);
        });
        Ledger.TradesList.Append(std::move(T)); // a record cut short stays, its unread fields empty
        if (!Complete)
            break;
        Clock.Tick();
    }
    return TLoadStatus::Loaded;
}

} // namespace

TLoadStatus ParseLedger(QByteArrayView Data, TLedger& Ledger, const std::function<void()>& Pump) {
    QByteArray Bytes = QByteArray::fromRawData(Data.data(), Data.size());
    QBuffer Buffer(&Bytes);
    Buffer.open(QIODevice::ReadOnly);
    TWindowedInput In(Buffer);
    return ParseLedgerInput(In, Data.size(), Ledger, Pump);
}

void TLedgerStore::SaveTradesToFile(const QString& FileName) {
    if (!fLedger.Modified())
        return;
    TLedger::TBusyScope Busy(fLedger);
    // Serialised piece by piece as it is written, so a large ledger is never twice in memory; the busy
    // gate holds every change back until the file is whole, so it holds one consistent ledger.
    TSaveOptions Options;
    Options.Permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    Options.ChunkSize = WriteChunkSize;
    Options.BetweenChunks = [this] {
        if (BetweenWriteChunks)
            BetweenWriteChunks();
        fLedger.Listener().LedgerWorkStep();
    };
    const qsizetype Piece = static_cast<qsizetype>(std::max<qint64>(1, WriteChunkSize));
    const QString Error = SaveToFileFrom(
        FileName,
        [&](const TPieceSink& Sink) {
            SerializeLedgerInPieces(fLedger, VersionToInt(3, GetAppVersion()), Piece, Sink);
        },
        Options);
    if (!Error.isEmpty())
        throw std::runtime_error(Error.toStdString());
    fLedger.SetModified(false);
}

TLoadStatus TLedgerStore::LoadTradesFromFile(const QString& FileName) {
    TLoadStatus Status = TLoadStatus::NoFile;
    fLoadError.clear();
    {
        TLedger::TBusyScope Busy(fLedger);
        fLedger.ClearTrades();
        fLedger.DatabaseId.clear();
        const QFileInfo Info(FileName);
        // A file that is there but cannot be read is not "no file": starting empty would let the
        // next save replace the user's ledger.
        if (Info.exists() || Info.isSymLink()) {
            QFile File(FileName);
            if (Info.isDir())
                fLoadError = QStringLiteral("it is a folder");
            else if (!File.open(QIODevice::ReadOnly))
                fLoadError = File.errorString();
            else {
                TWindowedInput In(File);
                Status = ParseLedgerInput(In, File.size(), fLedger,
                                          [this] { fLedger.Listener().LedgerWorkStep(); });
                fLoadError = In.Error();
            }
            if (!fLoadError.isEmpty()) {
                Status = TLoadStatus::Unreadable;
                fLoadError = QStringLiteral("Cannot read %1: %2").arg(Info.fileName(), fLoadError);
            }
        }
        fLedger.SetModified(false);
        // The stored holdings are a snapshot of what the entries add up to; one that drifted (a file
        // written by an older version, or damaged) is rebuilt, and saved with the next save.
        if (Status == TLoadStatus::Loaded) {
            if (const QStringList Drifted = fLedger.DriftedFunds(); !Drifted.isEmpty()) {
                fLedger.RecountFunds(Drifted);
                fLedger.SetModified(true);
            }
        }
    }
    if (Status == TLoadStatus::Unreadable) {
        fLedger.ClearTrades();
        fLedger.Listener().LedgerError(fLoadError);
    } else if (Status == TLoadStatus::NewerFormat) {
        fLedger.ClearTrades();
        fLedger.DatabaseId.clear();
        fLedger.Listener().NewerLedgerFormat();
    } else if (Status == TLoadStatus::Loaded) {
        fLedger.Listener().EntriesChanged(TGridKind::All);
        fLedger.Listener().HoldingsChanged();
    }
    if (fLedger.DatabaseId.isEmpty())
        fLedger.DatabaseId = NewGUIDString();
    return Status;
}

QString NewerLedgerFormatQuestion() {
    return QStringLiteral("It seems like your database was created in a newer version of %1.\r"
                          "To prevent damage, the application will close.\r\r"
                          "Do you want to download the latest %1 version?")
        .arg(AppTitle);
}
