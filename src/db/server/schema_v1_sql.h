// The server's schema, version 1, as the statements `server init` runs in
// one transaction. {{CARD_SIZE}}, {{STAMP_FROM}} and {{STAMP_TO}} are the
// card record's size and the first and last byte (from 1) of its programming
// stamp, put in from the record's layout when it runs.
#pragma once

// Builds the tables, then the journal's trigger and stamp_card, then the grants, whose two roles
// must already exist. The {{…}} marks are not SQL and must be replaced before the run. The trigger
// overwrites author and time unless the row is pushed by a member of the table's owner role.
// stamp_card locks the row before comparing versions, so of two callers expecting version 3 one
// stores 4 and the other is refused. With a stamp at bytes 5 to 8, bytes 1 to 4 and from 9 on must
// match. It runs with its owner's rights, yet session_user still names the caller's login.
inline constexpr const char* kSchemaV1Sql = R"sql(
CREATE SCHEMA uoo9kt;
REVOKE ALL ON SCHEMA uoo9kt FROM PUBLIC;

CREATE TABLE uoo9kt.meta (
    key text PRIMARY KEY,
    value text NOT NULL
);

-- A card record's bytes exactly as the database file holds them; a slot
-- without a row is all zero.
CREATE TABLE uoo9kt.cards (
    slot integer PRIMARY KEY CHECK (slot BETWEEN 0 AND 8999),
    settings bytea NOT NULL CHECK (length(settings) = {{CARD_SIZE}}),
    version bigint NOT NULL DEFAULT 1,
    saved_by text NOT NULL DEFAULT session_user,
    saved_host text,
    saved_at timestamptz NOT NULL DEFAULT now()
);

CREATE TABLE uoo9kt.template (
    id integer PRIMARY KEY CHECK (id = 1),
    settings bytea NOT NULL CHECK (length(settings) = {{CARD_SIZE}})
);

-- The cards an import or a merge replaced, from which it is undone.
CREATE TABLE uoo9kt.backup_cards (
    slot integer PRIMARY KEY CHECK (slot BETWEEN 0 AND 8999),
    settings bytea NOT NULL CHECK (length(settings) = {{CARD_SIZE}})
);

CREATE TABLE uoo9kt.backup_template (
    id integer PRIMARY KEY CHECK (id = 1),
    settings bytea NOT NULL CHECK (length(settings) = {{CARD_SIZE}})
);

-- The change journal: each entry the line its writer made, byte for byte.
-- Lines brought in by `server push` keep their own author (pushed); `older`
-- marks those of the journal's older copy.
CREATE TABLE uoo9kt.journal (
    id bigserial PRIMARY KEY,
    at timestamptz NOT NULL DEFAULT now(),
    username text NOT NULL DEFAULT session_user,
    host text,
    slot integer,
    entry bytea NOT NULL,
    pushed boolean NOT NULL DEFAULT false,
    older boolean NOT NULL DEFAULT false
);

-- The server, not the client, says who wrote an entry and when; only the
-- push of the schema's owner (who ran server init) keeps the author a line
-- names.
CREATE FUNCTION uoo9kt.journal_stamp() RETURNS trigger
LANGUAGE plpgsql SET search_path = pg_catalog, pg_temp AS $$
BEGIN
    IF NOT (NEW.pushed AND pg_has_role(session_user, (SELECT relowner FROM pg_class WHERE oid = TG_RELID), 'MEMBER'))
    THEN
        NEW.pushed := false;
        NEW.older := false;
        NEW.at := now();
        NEW.username := session_user;
    END IF;
    NEW.at := coalesce(NEW.at, now());
    NEW.username := coalesce(NEW.username, session_user);
    RETURN NEW;
END
$$;

CREATE TRIGGER journal_stamp BEFORE INSERT ON uoo9kt.journal
    FOR EACH ROW EXECUTE FUNCTION uoo9kt.journal_stamp();

-- A programmed card's stamp: only its programming date and IDs may change,
-- so a role that may not save cards can still have its runs recorded. The
-- client names its host: on a Unix socket the server knows none.
CREATE FUNCTION uoo9kt.stamp_card(p_slot integer, p_expected_version bigint, p_settings bytea, p_host text)
RETURNS bigint
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    old_settings bytea;
    old_version bigint;
BEGIN
    SELECT settings, version INTO old_settings, old_version FROM uoo9kt.cards WHERE slot = p_slot FOR UPDATE;
    IF NOT FOUND THEN
        RAISE EXCEPTION 'слот % пуст', p_slot USING ERRCODE = 'no_data_found';
    END IF;
    IF old_version IS DISTINCT FROM p_expected_version THEN
        RAISE EXCEPTION 'карточку в слоте % уже изменили (версия %, а ожидалась %)', p_slot, old_version,
            p_expected_version USING ERRCODE = 'serialization_failure';
    END IF;
    IF p_settings IS NULL OR length(p_settings) <> {{CARD_SIZE}}
       OR substring(p_settings FROM 1 FOR {{STAMP_FROM}} - 1) <> substring(old_settings FROM 1 FOR {{STAMP_FROM}} - 1)
       OR substring(p_settings FROM {{STAMP_TO}} + 1) <> substring(old_settings FROM {{STAMP_TO}} + 1) THEN
        RAISE EXCEPTION 'отметка о программировании меняет только дату программирования и ID (слот %)', p_slot
            USING ERRCODE = 'insufficient_privilege';
    END IF;
    UPDATE uoo9kt.cards
       SET settings = p_settings, version = old_version + 1, saved_by = session_user,
           saved_host = p_host, saved_at = now()
     WHERE slot = p_slot;
    RETURN old_version + 1;
END
$$;
REVOKE ALL ON FUNCTION uoo9kt.stamp_card(integer, bigint, bytea, text) FROM PUBLIC;

GRANT USAGE ON SCHEMA uoo9kt TO uoo9kt_operator, uoo9kt_installer;
GRANT SELECT ON uoo9kt.meta TO uoo9kt_operator, uoo9kt_installer;
GRANT SELECT, INSERT, UPDATE, DELETE
    ON uoo9kt.cards, uoo9kt.template, uoo9kt.backup_cards, uoo9kt.backup_template TO uoo9kt_operator;
GRANT SELECT ON uoo9kt.cards, uoo9kt.template TO uoo9kt_installer;
GRANT SELECT, INSERT ON uoo9kt.journal TO uoo9kt_operator, uoo9kt_installer;
GRANT USAGE ON SEQUENCE uoo9kt.journal_id_seq TO uoo9kt_operator, uoo9kt_installer;
GRANT EXECUTE ON FUNCTION uoo9kt.stamp_card(integer, bigint, bytea, text) TO uoo9kt_operator, uoo9kt_installer;
)sql";
