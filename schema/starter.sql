-- Starter rows of a new database: the one settings row, the one price-level row, the
-- twenty quick-sale buttons and the first user. The first user's preset password is
-- "1234", kept here only as its salted hash; PASSWD_RESET 1 makes the first login choose
-- a new one.

INSERT INTO prismsys (OF_NO, OF_NAME, OF_ADD1, OF_ADD2, OF_ADD3, OF_ADD4, OF_ZIP, OF_TAXID,
  OF_TEL, OF_FAX, OF_EMAIL, PREFIX1, PREFIX2, PREFIX3, PREFIX4, LINE1, LINE4, LINE5, LINE6,
  VIEW1, HAVE_VAT, TYPE_VAT, PRINT_COPY, COM_PORT, PRN_TOP, PRN_LEFT, POS_CHK_STK,
  POS_PRINT, APP_PATH)
VALUES ('01', '', '', '', '', '', '', '', '', '', '', 'SALE', 'SALV', 'BUYS', 'BUYV',
  '1', '0', '0', '0', '0', '0', '0', 1, '0', 0, 0, '0', '0', '0');

INSERT INTO scale (SCALE1, SCALE2, SCALE3, SCALE4, SCALE5) VALUES (1, 6, 12, 24, 48);

INSERT INTO declare_product (DE_NO, DE_SHOW, DE_PICT, DE_ALIASE, DE_PRO_NO, DE_PRO_NAME)
VALUES ('001', '1', '001.jpg', 'ว่าง', '', '');

INSERT INTO declare_product (DE_NO, DE_SHOW, DE_PICT, DE_ALIASE, DE_PRO_NO, DE_PRO_NAME)
VALUES ('002', '2', '002.jpg', 'ว่าง', '', '');

INSERT INTO declare_product (DE_NO, DE_SHOW, DE_PICT, DE_ALIASE, DE_PRO_NO, DE_PRO_NAME)
VALUES ('003', '3', '003.jpg', 'ว่าง', '', '');

INSERT INTO declare_product (DE_NO, DE_SHOW, DE_PICT, DE_ALIASE, DE_PRO_NO, DE_PRO_NAME)
VALUES ('004', '4', '004.jpg', 'ว่าง', '', '');

INSERT INTO declare_product (DE_NO, DE_SHOW, DE_PICT, DE_ALIASE, DE_PRO_NO, DE_PRO_NAME)
VALUES ('005', '5', '005.jpg', 'ว่าง', '', '');

INSERT INTO declare_product (DE_NO, DE_SHOW, DE_PICT, DE_ALIASE, DE_PRO_NO, DE_PRO_NAME)
VALUES ('006', '6', '006.jpg', 'ว่าง', '', '');

INSERT INTO declare_product (DE_NO, DE_SHOW, DE_PICT, DE_ALIASE, DE_PRO_NO, DE_PRO_NAME)
VALUES ('007', '7', '007.jpg', 'ว่าง', '', '');

INSERT INTO declare_product (DE_NO, DE_SHOW, DE_PICT, DE_ALIASE, DE_PRO_NO, DE_PRO_NAME)
VALUES ('008', '8', '008.jpg', 'ว่าง', '', '');

INSERT INTO declare_product (DE_NO, DE_SHOW, DE_PICT, DE_ALIASE, DE_PRO_NO, DE_PRO_NAME)
VALUES ('009', '9', '009.jpg', 'ว่าง', '', '');

INSERT INTO declare_product (DE_NO, DE_SHOW, DE_PICT, DE_ALIASE, DE_PRO_NO, DE_PRO_NAME)
VALUES ('010', '10', '010.jpg', 'ว่าง', '', '');

INSERT INTO declare_product (DE_NO, DE_SHOW, DE_PICT, DE_ALIASE, DE_PRO_NO, DE_PRO_NAME)
VALUES ('011', '11', '011.jpg', 'ว่าง', '', '');

INSERT INTO declare_product (DE_NO, DE_SHOW, DE_PICT, DE_ALIASE, DE_PRO_NO, DE_PRO_NAME)
VALUES ('012', '12', '012.jpg', 'ว่าง', '', '');

INSERT INTO declare_product (DE_NO, DE_SHOW, DE_PICT, DE_ALIASE, DE_PRO_NO, DE_PRO_NAME)
VALUES ('013', '13', '013.jpg', 'ว่าง', '', '');

INSERT INTO declare_product (DE_NO, DE_SHOW, DE_PICT, DE_ALIASE, DE_PRO_NO, DE_PRO_NAME)
VALUES ('014', '14', '014.jpg', 'ว่าง', '', '');

INSERT INTO declare_product (DE_NO, DE_SHOW, DE_PICT, DE_ALIASE, DE_PRO_NO, DE_PRO_NAME)
VALUES ('015', '15', '015.jpg', 'ว่าง', '', '');

INSERT INTO declare_product (DE_NO, DE_SHOW, DE_PICT, DE_ALIASE, DE_PRO_NO, DE_PRO_NAME)
VALUES ('016', '16', '016.jpg', 'ว่าง', '', '');

INSERT INTO declare_product (DE_NO, DE_SHOW, DE_PICT, DE_ALIASE, DE_PRO_NO, DE_PRO_NAME)
VALUES ('017', '17', '017.jpg', 'ว่าง', '', '');

INSERT INTO declare_product (DE_NO, DE_SHOW, DE_PICT, DE_ALIASE, DE_PRO_NO, DE_PRO_NAME)
VALUES ('018', '18', '018.jpg', 'ว่าง', '', '');

INSERT INTO declare_product (DE_NO, DE_SHOW, DE_PICT, DE_ALIASE, DE_PRO_NO, DE_PRO_NAME)
VALUES ('019', '19', '019.jpg', 'ว่าง', '', '');

INSERT INTO declare_product (DE_NO, DE_SHOW, DE_PICT, DE_ALIASE, DE_PRO_NO, DE_PRO_NAME)
VALUES ('020', '20', '020.jpg', 'ว่าง', '', '');

INSERT INTO market (USRNAME, PASSWD, NAME, POSITION, AC1, PER_NO, PASSWD_RESET)
VALUES ('admin',
  'pbkdf2-sha256$210000$Mi5H/8+EA6L6vdr1yrlqOA==$uPSMeeDo5Xpj4o4qy3L4rV+JHAX7iWcdQ44N7UqWRVY=',
  'ผู้ดูแลระบบ', 'Admin', 1, '', 1);
