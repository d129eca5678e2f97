#include "nfc/pcsc_card_service.h"

#include "nfc/card_bytes.h"
#include "nfc/card_steps.h"

namespace tessaro::nfc {

CardResult PcscCardService::check_reader() {
    auto session = open_first_reader(api_);
    if (failed(session)) return std::get<CardResult>(std::move(session));
    return CardResult::done("Kartenleser gefunden: " +
                            decode_utf8_lossy(std::get<ReaderSession>(session).reader));
}

CardResult PcscCardService::scan() {
    auto session = wait_for_card(api_, clock_);
    if (failed(session)) return std::get<CardResult>(std::move(session));
    auto& card = std::get<CardSession>(session).card;

    auto response =
        repeated_transmit(card, clock_, read_area_command(), "Karte konnte nicht gelesen werden");
    if (failed(response)) return std::get<CardResult>(std::move(response));
    const Bytes& bytes = std::get<Bytes>(response);
    if (auto refused = check_status_word(bytes, "Lesen der Karte", std::nullopt)) return *refused;

    return member_number_read(bytes);
}

CardResult PcscCardService::scan_once() {
    auto session = open_first_reader(api_);
    if (failed(session)) return std::get<CardResult>(std::move(session));
    const auto& [context, reader] = std::get<ReaderSession>(session);
    return single_read(api_, context.handle(), reader);
}

CardResult PcscCardService::write_member_number(const std::string& member_number) {
    if (member_number.empty())
        return CardResult::failed(CardFailure::invalid_member_number, "Mitgliedsnummer ist leer.");
    if (member_number.size() > kAreaSize)
        return CardResult::failed(CardFailure::invalid_member_number,
                                  "Mitgliedsnummer ist zu lang. Maximal 16 Zeichen sind erlaubt.");

    auto session = wait_for_card(api_, clock_);
    if (failed(session)) return std::get<CardResult>(std::move(session));
    auto& card = std::get<CardSession>(session).card;

    auto uid_response =
        repeated_transmit(card, clock_, get_uid_command(), "UID konnte nicht gelesen werden");
    if (failed(uid_response)) return std::get<CardResult>(std::move(uid_response));
    if (auto refused = check_status_word(std::get<Bytes>(uid_response), "UID lesen", std::nullopt))
        return *refused;
    const std::string uid = uid_text(std::get<Bytes>(uid_response));

    const AreaImage area = member_number_area(member_number);
    for (std::size_t i = 0; i < kAreaPages; ++i) {
        const auto page = static_cast<std::uint8_t>(kFirstAreaPage + i);
        const std::string number = std::to_string(page);
        auto response =
            repeated_transmit(card, clock_, write_page_command(page, &area[i * kPageSize]),
                              "Schreibfehler auf Seite " + number);
        if (failed(response)) {
            CardResult lost = std::get<CardResult>(std::move(response));
            lost.chip_uid = uid;
            return lost;
        }
        if (auto refused =
                check_status_word(std::get<Bytes>(response), "Schreiben auf Seite " + number, uid))
            return *refused;
        clock_.sleep_for(kPagePause);
    }
    return CardResult::written(uid);
}

}  // namespace tessaro::nfc
