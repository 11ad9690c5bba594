// What version 2 of the server's schema adds to version 1: who edits which
// card, and the notices that let every window show another's change at once.
#pragma once

// The SQL creates the editing table, two notification functions and the triggers that call them. A
// row trigger on editing overwrites pid, username and since on each write, so a client's values
// for them never reach the row, while slot and host stay as given. Statement triggers send the
// notices, which PostgreSQL delivers only once the transaction commits. The card triggers hand
// over the touched rows as transition tables: old_rows for a delete, new_rows otherwise. A card
// statement that touched no row sends nothing, because string_agg then gives NULL. The
// 7000-character limit keeps a list below NOTIFY's payload limit of just under 8000 bytes.
inline constexpr const char* kSchemaV2Sql = R"sql(
-- A card being edited is held by a session advisory lock, which the server
-- lets go the moment its session ends. This row only tells others who holds
-- it and since when; it counts while its session still holds the lock.
CREATE TABLE uoo9kt.editing (
    slot integer PRIMARY KEY CHECK (slot BETWEEN 0 AND 8999),
    pid integer NOT NULL,
    username text NOT NULL,
    host text,
    since timestamptz NOT NULL
);

-- The server, not the client, names the session, its role and the time.
CREATE FUNCTION uoo9kt.editing_stamp() RETURNS trigger
LANGUAGE plpgsql SET search_path = pg_catalog, pg_temp AS $$
BEGIN
    NEW.pid := pg_backend_pid();
    NEW.username := session_user;
    NEW.since := now();
    RETURN NEW;
END
$$;

CREATE TRIGGER editing_stamp BEFORE INSERT OR UPDATE ON uoo9kt.editing
    FOR EACH ROW EXECUTE FUNCTION uoo9kt.editing_stamp();

-- One notice per statement on the channel uoo9kt: "cards 1,2,3" names the
-- slots written ("cards *" when they do not fit in one notice), "journal",
-- "editing" and "template" say that the table changed.
CREATE FUNCTION uoo9kt.notify_cards() RETURNS trigger
LANGUAGE plpgsql SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    slots text;
BEGIN
    IF TG_OP = 'DELETE' THEN
        SELECT string_agg(DISTINCT slot::text, ',') INTO slots FROM old_rows;
    ELSE
        SELECT string_agg(DISTINCT slot::text, ',') INTO slots FROM new_rows;
    END IF;
    IF slots IS NOT NULL THEN
        PERFORM pg_notify('uoo9kt', 'cards ' || CASE WHEN length(slots) > 7000 THEN '*' ELSE slots END);
    END IF;
    RETURN NULL;
END
$$;

CREATE TRIGGER notify_cards_insert AFTER INSERT ON uoo9kt.cards
    REFERENCING NEW TABLE AS new_rows FOR EACH STATEMENT EXECUTE FUNCTION uoo9kt.notify_cards();
CREATE TRIGGER notify_cards_update AFTER UPDATE ON uoo9kt.cards
    REFERENCING NEW TABLE AS new_rows FOR EACH STATEMENT EXECUTE FUNCTION uoo9kt.notify_cards();
CREATE TRIGGER notify_cards_delete AFTER DELETE ON uoo9kt.cards
    REFERENCING OLD TABLE AS old_rows FOR EACH STATEMENT EXECUTE FUNCTION uoo9kt.notify_cards();

CREATE FUNCTION uoo9kt.notify_table() RETURNS trigger
LANGUAGE plpgsql SET search_path = pg_catalog, pg_temp AS $$
BEGIN
    PERFORM pg_notify('uoo9kt', TG_TABLE_NAME);
    RETURN NULL;
END
$$;

CREATE TRIGGER notify_journal AFTER INSERT ON uoo9kt.journal
    FOR EACH STATEMENT EXECUTE FUNCTION uoo9kt.notify_table();
CREATE TRIGGER notify_editing AFTER INSERT OR UPDATE OR DELETE ON uoo9kt.editing
    FOR EACH STATEMENT EXECUTE FUNCTION uoo9kt.notify_table();
CREATE TRIGGER notify_template AFTER INSERT OR UPDATE OR DELETE ON uoo9kt.template
    FOR EACH STATEMENT EXECUTE FUNCTION uoo9kt.notify_table();

GRANT SELECT, INSERT, UPDATE, DELETE ON uoo9kt.editing TO uoo9kt_operator;
GRANT SELECT ON uoo9kt.editing TO uoo9kt_installer;
)sql";
