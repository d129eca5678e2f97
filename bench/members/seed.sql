-- 10,000 members (variable count) with German names, e-mails, numbers and five categories
-- for the organization of the office user :email.
\set ON_ERROR_STOP on
set client_min_messages = warning;
begin;
create temporary table bench_org on commit drop as
  select m.organization_id as id from public.organization_members m join auth.users u on u.id = m.user_id
   where u.email = :'email';

insert into public.member_categories (organization_id, name, voting_right_type, color)
select (select id from bench_org), c.name, c.voting, c.color
from (values ('Ordentliche Mitglieder', 'full', '#2563EB'), ('Vorstand', 'full', '#7C3AED'),
             ('Fördermitglieder', 'partial', '#D97706'), ('Jugend', 'partial', '#0891B2'), ('Gäste', 'none', '#64748B'))
  as c(name, voting, color);

with names as (
  select array['Anna','Ben','Clara','David','Emma','Felix','Greta','Hannes','Ida','Jonas','Karla','Lukas','Mia',
               'Noah','Olga','Paul','Quirin','Rosa','Simon','Tina','Uwe','Vera','Wilhelm','Xenia','Yusuf','Zoe',
               'Jürgen','Mößbauer','Özlem','Ülrich'] as first,
         array['Müller','Schmidt','Schneider','Fischer','Weber','Meyer','Wagner','Becker','Schulz','Hoffmann',
               'Schäfer','Koch','Bauer','Richter','Klein','Wolf','Schröder','Neumann','Schwarz','Zimmermann',
               'Braun','Krüger','Hofmann','Hartmann','Lange','Schmitt','Werner','Schmitz','Krause','Meier',
               'Lehmann','Köhler','Huber','Kaiser','Fuchs','Peters','Lang','Scholz','Möller','Weiß','Jung','Hahn',
               'Schubert','Vogel','Friedrich','Keller','Günther','Frank','Berger','Winkler','Roth','Beck','Lorenz',
               'Baumann','Franke','Albrecht','Schuster','Simon','Ludwig','Böhm','Winter','Kraus','Martin','Schumacher',
               'Krämer','Vogt','Stein','Jäger','Otto','Sommer','Groß','Seidel','Heinrich','Brandt','Haas','Schreiber',
               'Graf','Schulte','Dietrich','Ziegler','Kuhn','Kühn','Pohl','Engel','Horn','Busch','Bergmann','Thomas',
               'Voigt','Sauer','Arnold','Wolff','Pfeiffer'] as last
)
insert into public.members (organization_id, first_name, last_name, email, member_number, category_id, is_active, is_confirmed)
select (select id from bench_org),
       n.first[1 + (i * 7) % array_length(n.first, 1)],
       n.last[1 + (i * 13) % array_length(n.last, 1)] || case when i % 3 = 0 then '-' || n.last[1 + i % 11] else '' end,
       case when i % 4 = 0 then null else 'mitglied' || i || '@verein.example' end,
       (100000 + i)::text,
       (select c.id from public.member_categories c where c.organization_id = (select id from bench_org)
         order by c.name offset i % 6 limit 1),
       i % 50 <> 0,
       i % 97 <> 0
from names n, generate_series(1, :count) as i;
commit;
