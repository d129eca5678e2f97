#include "nfc/card_steps.h"

#include "nfc/card_bytes.h"
#include "nfc/pcsc_errors.h"

namespace tessaro::nfc {

bool is_no_card_code(LONG rv) {
    return rv == SCARD_E_NO_SMARTCARD || rv == SCARD_E_NOT_READY || rv == SCARD_W_RESET_CARD ||
           rv == SCARD_W_REMOVED_CARD;
}

bool is_lost_card_code(LONG rv) {
    return rv == SCARD_W_RESET_CARD || rv == SCARD_W_REMOVED_CARD || rv == SCARD_E_NOT_TRANSACTED;
}

CardResult service_unavailable(LONG rv) {
    return CardResult::failed(CardFailure::service_unavailable,
                              "PC/SC Dienst nicht verfügbar: " + describe_pcsc_error(rv));
}

StepOutcome<std::string> first_reader(PcscApi& api, SCARDCONTEXT context) {
    std::vector<std::string> readers;
    const LONG rv = api.list_readers(context, readers);
    if (rv == SCARD_E_NO_READERS_AVAILABLE)
        readers.clear();
    else if (rv != SCARD_S_SUCCESS)
        // a service that stopped between opening the context and listing is no reader fault
        return CardResult::failed(rv == SCARD_E_NO_SERVICE || rv == SCARD_E_SERVICE_STOPPED
                                      ? CardFailure::service_unavailable
                                      : CardFailure::reader_error,
                                  "Fehler beim Lesen der Kartenleser: " + describe_pcsc_error(rv));
    if (readers.empty())
        return CardResult::failed(CardFailure::no_reader, "Kein Kartenleser angeschlossen.");
    return readers.front();
}

StepOutcome<CardConnection> waiting_connect(PcscApi& api, Clock& clock, SCARDCONTEXT context,
                                            const std::string& reader) {
    const auto start = clock.now();
    for (;;) {
        SCARDHANDLE card = 0;
        DWORD protocol = 0;
        const LONG rv = api.connect(context, reader, SCARD_SHARE_EXCLUSIVE,
                                    SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1, card, protocol);
        if (rv == SCARD_S_SUCCESS) return CardConnection(api, card, protocol, CardDisposal::reset);
        const bool busy = rv == SCARD_E_SHARING_VIOLATION;
        if (!busy && !is_no_card_code(rv))
            return CardResult::failed(
                CardFailure::reader_error,
                "Verbindungsfehler zum Kartenleser: " + describe_pcsc_error(rv));
        if (clock.now() - start >= kConnectLimit) {
            if (busy)
                return CardResult::failed(
                    CardFailure::reader_busy,
                    "Kartenleser ist belegt oder Karte konnte nicht exklusiv geöffnet werden.");
            return CardResult::failed(CardFailure::timeout,
                                      "Zeitüberschreitung. Es wurde keine Karte aufgelegt.");
        }
        clock.sleep_for(kConnectPause);
    }
}

StepOutcome<ReaderSession> open_first_reader(PcscApi& api) {
    LONG rv = SCARD_S_SUCCESS;
    auto context = PcscContext::open(api, rv);
    if (!context) return service_unavailable(rv);
    auto reader = first_reader(api, context->handle());
    if (failed(reader)) return std::get<CardResult>(std::move(reader));
    return ReaderSession{std::move(*context), std::get<std::string>(std::move(reader))};
}

StepOutcome<CardSession> wait_for_card(PcscApi& api, Clock& clock) {
    auto opened = open_first_reader(api);
    if (failed(opened)) return std::get<CardResult>(std::move(opened));
    auto& session = std::get<ReaderSession>(opened);
    auto connection = waiting_connect(api, clock, session.context.handle(), session.reader);
    if (failed(connection)) return std::get<CardResult>(std::move(connection));
    return CardSession{std::move(session), std::get<CardConnection>(std::move(connection))};
}

StepOutcome<Bytes> repeated_transmit(CardConnection& connection, Clock& clock, const Bytes& command,
                                     const std::string& label) {
    std::string lost;
    for (int attempt = 0; attempt < kTransmitAttempts; ++attempt) {
        Bytes response;
        const LONG rv = connection.transmit(command, response);
        if (rv == SCARD_S_SUCCESS) return response;
        if (!is_lost_card_code(rv))
            return CardResult::failed(CardFailure::reader_error,
                                      label + ": " + describe_pcsc_error(rv));
        lost = label + ": Karte wurde entfernt oder Verbindung wurde zurückgesetzt";
        clock.sleep_for(kTransmitPause);
    }
    return CardResult::failed(CardFailure::card_lost, lost);
}

std::optional<CardResult> check_status_word(const Bytes& response, const std::string& label,
                                            std::optional<std::string> uid) {
    const StatusWord sw = status_word(response);
    if (sw.ok()) return std::nullopt;
    return CardResult::failed(CardFailure::card_refused, label + " fehlgeschlagen. SW=" + sw.hex(),
                              std::move(uid));
}

CardResult member_number_read(const Bytes& response) {
    std::string number = member_number_text(response);
    if (number.empty())
        return CardResult::failed(CardFailure::empty_card,
                                  "Karte ist leer oder nicht beschrieben.");
    return CardResult::read(std::move(number));
}

CardResult single_read(PcscApi& api, SCARDCONTEXT context, const std::string& reader) {
    const auto no_card = [] {
        return CardResult::failed(CardFailure::no_card, "Keine Karte aufgelegt.");
    };
    SCARDHANDLE card = 0;
    DWORD protocol = 0;
    LONG rv = api.connect(context, reader, SCARD_SHARE_SHARED,
                          SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1, card, protocol);
    if (is_no_card_code(rv)) return no_card();
    if (rv != SCARD_S_SUCCESS)
        return CardResult::failed(CardFailure::reader_error,
                                  "Verbindungsfehler: " + describe_pcsc_error(rv));
    CardConnection connection(api, card, protocol, CardDisposal::unpower_or_reset);

    Bytes response;
    rv = connection.transmit(read_area_command(), response);
    if (is_no_card_code(rv)) return no_card();
    if (rv != SCARD_S_SUCCESS)
        return CardResult::failed(CardFailure::reader_error,
                                  "Lesefehler: " + describe_pcsc_error(rv));
    if (response.size() < 2)
        return CardResult::failed(CardFailure::reader_error, "Leere Reader-Antwort");

    const StatusWord sw = status_word(response);
    if (sw.sw1 == 0x63 && sw.sw2 == 0x00) return no_card();
    if (!sw.ok())
        return CardResult::failed(CardFailure::card_refused,
                                  "Lesen fehlgeschlagen. SW=" + sw.hex());
    return member_number_read(response);
}

}  // namespace tessaro::nfc
