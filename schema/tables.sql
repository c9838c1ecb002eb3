-- The program's tables, in the engine's own SQL. Created once, when the data folder has
-- no data.vel yet; statements are separated by ";". Text columns are CHAR(n): n Thai
-- characters (TIS-620). Dates in text columns are dd/mm/yyyy with Buddhist-era years.

-- The one row of the business record and every setting.
CREATE TABLE prismsys (
  OF_NAME       CHAR(80),
  OF_ADD1       CHAR(80),
  OF_ADD2       CHAR(80),
  OF_ADD3       CHAR(80),
  OF_ADD4       CHAR(80),
  OF_ZIP        CHAR(5),
  OF_ADD5       CHAR(1),
  OF_TAXID      CHAR(13),
  OF_TEL        CHAR(25),
  OF_FAX        CHAR(25),
  OF_EMAIL      CHAR(50),
  OF_MENU       GRAPHIC,
  OF_PHEAD      CHAR(1),
  OF_STATE      CHAR(1),
  PREFIX1       CHAR(4),
  PREFIX2       CHAR(4),
  PREFIX3       CHAR(4),
  PREFIX4       CHAR(4),
  PREFIX5       CHAR(4),
  PREFIX6       CHAR(4),
  PREFIX7       CHAR(4),
  PREFIX8       CHAR(4),
  PREFIX9       CHAR(4),
  LINE1         CHAR(1),
  LINE2         CHAR(1),
  LINE3         CHAR(1),
  LINE4         CHAR(1),
  LINE5         CHAR(4),
  VIEW1         CHAR(1),
  VIEW2         CHAR(1),
  VIEW3         CHAR(1),
  VIEW4         CHAR(1),
  HEAD1         CHAR(80),
  HEAD2         CHAR(80),
  HEAD3         CHAR(80),
  HEAD4         CHAR(80),
  FOOT1         CHAR(80),
  FOOT2         CHAR(80),
  FOOT3         CHAR(80),
  FOOT4         CHAR(80),
  OF_LOGO       GRAPHIC,
  PRN_TOP       FLOAT,
  PRN_LEFT      FLOAT,
  PRN_PREVIEW   CHAR(1),
  PRN_LOGO      CHAR(1),
  COM_PORT      CHAR(1),
  SKIN_BUSINESS CHAR(1),
  SKIN_SERVICE  CHAR(1),
  SKIN_RENT     CHAR(1),
  TYPE_VAT      CHAR(1),
  OF_NO         CHAR(3),
  APP_PATH      CHAR(100),
  POS_CHK_STK   CHAR(1),
  PACK          CHAR(20),
  POS_PRINT     CHAR(1),
  LINE6         CHAR(1),
  HAVE_VAT      CHAR(1),
  PRINT_COPY    INTEGER
);

-- Customers with their default delivery address.
CREATE TABLE customer (
  CUST_NO     CHAR(5),
  CUST_FLAG   CHAR(1),
  CUST_HEAD   CHAR(6),
  CUST_NAME   CHAR(100),
  CUST_CARD   CHAR(13),
  CUST_BIRTH  CHAR(10),
  CUST_ATTN   CHAR(50),
  CUST_ADD1   CHAR(80),
  CUST_ADD2   CHAR(80),
  CUST_ADD3   CHAR(80),
  CUST_ADD4   CHAR(80),
  CUST_ADD5   CHAR(1),
  CUST_ZIP    CHAR(5),
  CUST_TEL    CHAR(25),
  CUST_FAX    CHAR(25),
  CUST_CRE    CHAR(6),
  CUST_DISC   FLOAT,
  CUST_GROUP  CHAR(1),
  CUST_MOBILE CHAR(10),
  CUST_EMAIL  CHAR(100),
  SEND_NAME   CHAR(100),
  SEND_ADD1   CHAR(80),
  SEND_ADD2   CHAR(80),
  SEND_ADD4   CHAR(80),
  SEND_ADD5   CHAR(1),
  SEND_ZIP    CHAR(5),
  SEND_TEL    CHAR(25),
  SEND_MOBILE CHAR(10),
  SEND_FAX    CHAR(25),
  SEND_MAP    MEMO,
  CUST_REM    MEMO
);

-- Suppliers: the first eighteen columns of customer.
CREATE TABLE supply (
  CUST_NO    CHAR(5),
  CUST_FLAG  CHAR(1),
  CUST_HEAD  CHAR(6),
  CUST_NAME  CHAR(100),
  CUST_CARD  CHAR(13),
  CUST_BIRTH CHAR(10),
  CUST_ATTN  CHAR(50),
  CUST_ADD1  CHAR(80),
  CUST_ADD2  CHAR(80),
  CUST_ADD3  CHAR(80),
  CUST_ADD4  CHAR(80),
  CUST_ADD5  CHAR(1),
  CUST_ZIP   CHAR(5),
  CUST_TEL   CHAR(25),
  CUST_FAX   CHAR(25),
  CUST_CRE   CHAR(6),
  CUST_DISC  FLOAT,
  CUST_GROUP CHAR(1)
);

-- Salespersons and employees.
CREATE TABLE sale (
  SALE_NO   CHAR(5),
  SALE_NAME CHAR(80),
  SALE_COM  FLOAT,
  SALE_ADD1 CHAR(80),
  SALE_ADD2 CHAR(80),
  SALE_ADD3 CHAR(80),
  SALE_ADD4 CHAR(80),
  SALE_ZIP  CHAR(5),
  SALE_TEL  CHAR(25),
  SALARY    FLOAT
);

-- Products and services.
CREATE TABLE product (
  PRO_NO     CHAR(15),
  PRO_NAME   CHAR(50),
  ATTRIB     CHAR(20),
  PRO_GROUP  CHAR(5),
  PRO_BPRICE FLOAT,
  PRO_SPRICE FLOAT,
  PRO_RPRICE FLOAT,
  EARN       FLOAT,
  FINE       FLOAT,
  F_VAT      CHAR(1),
  WARN_TERM  CHAR(10),
  PRO_TOTAL  FLOAT,
  PRO_UNIT   CHAR(10),
  PRO_PACK   CHAR(15),
  PRO_RORDER FLOAT,
  LAST_BUY   CHAR(10),
  LAST_SALE  CHAR(10),
  INVEN_NO   CHAR(2),
  INV_NO     CHAR(11),
  FP         CHAR(1),
  PRO_SP2    FLOAT,
  PRO_SP3    FLOAT,
  PRO_SP4    FLOAT,
  PRO_SP5    FLOAT,
  CUT_STOCK  CHAR(1),
  TAX_RATE   FLOAT
);

-- User accounts. PASSWD holds a salted PBKDF2-HMAC-SHA256 hash, never the
-- password; PASSWD_RESET 1 makes the user choose a new password at the next login.
CREATE TABLE market (
  USRNAME      CHAR(16),
  PASSWD       CHAR(128),
  NAME         CHAR(40),
  POSITION     CHAR(20),
  AC1          SMALLINT,
  AC2          SMALLINT,
  AC3          SMALLINT,
  AC4          SMALLINT,
  AC5          SMALLINT,
  AC6          SMALLINT,
  AC7          SMALLINT,
  AC8          SMALLINT,
  AC9          SMALLINT,
  AC10         SMALLINT,
  AC11         SMALLINT,
  AC12         SMALLINT,
  AC13         SMALLINT,
  AC14         SMALLINT,
  AC15         SMALLINT,
  AC16         SMALLINT,
  AC17         SMALLINT,
  AC18         SMALLINT,
  AC19         SMALLINT,
  AC20         SMALLINT,
  AC21         SMALLINT,
  AC22         SMALLINT,
  AC23         SMALLINT,
  AC24         SMALLINT,
  AC25         SMALLINT,
  AC26         SMALLINT,
  AC27         SMALLINT,
  AC28         SMALLINT,
  AC29         SMALLINT,
  AC30         SMALLINT,
  PER_NO       CHAR(5),
  PASSWD_RESET SMALLINT
);

-- The one row of price-level quantities.
CREATE TABLE scale (
  AUTO   AUTOINC,
  SCALE1 FLOAT,
  SCALE2 FLOAT,
  SCALE3 FLOAT,
  SCALE4 FLOAT,
  SCALE5 FLOAT,
  SCALE6 FLOAT,
  SCALE7 FLOAT,
  SCALE8 FLOAT,
  ATTRIB CHAR(20)
);

-- The twenty quick-sale buttons.
CREATE TABLE declare_product (
  DE_NO       CHAR(3),
  DE_SHOW     CHAR(3),
  DE_PICT     CHAR(17),
  DE_ALIASE   CHAR(15),
  DE_PRO_NO   CHAR(13),
  DE_PRO_NAME CHAR(40)
);

-- Sales: document headers.
CREATE TABLE invoice (
  INV_NO     CHAR(11),
  OF_NO      CHAR(2),
  RET_NO     CHAR(11),
  REF_BILL   CHAR(11),
  P_BILL     CHAR(11),
  INV_TYPE   CHAR(1),
  INV_DATE   CHAR(10),
  WARN_DATE  CHAR(10),
  RET_DATE   CHAR(10),
  CUST_NO    CHAR(5),
  CUST_NAME  CHAR(100),
  CUST_CARD  CHAR(13),
  CUST_BIRTH CHAR(10),
  SALE_NO    CHAR(13),
  SALE_NAME  CHAR(50),
  REF_ORDER  CHAR(20),
  TAX_RATE   FLOAT,
  TOTAL      FLOAT,
  DISCOUNT   FLOAT,
  AFTER_DISC FLOAT,
  TAX        FLOAT,
  SUM_TOTAL  FLOAT,
  DUE_DATE   CHAR(10),
  GET_BILL   CHAR(10),
  FG_BILL    SMALLINT,
  GET_MONEY  CHAR(10),
  FG_MONEY   SMALLINT,
  MONEY_OK   CHAR(10),
  FG_OK      SMALLINT,
  CUST_CRE   CHAR(6),
  CUST_DISC  FLOAT,
  EARN       FLOAT,
  FP         CHAR(1),
  FG_END     CHAR(1),
  FG_BYE     CHAR(1),
  INV_TIME   CHAR(11),
  CUST_TEL   CHAR(25),
  SEND       CHAR(100),
  REQ        CHAR(100),
  FG_SEND    CHAR(1)
);

-- Sales: document lines, ordered by AUTO.
CREATE TABLE invoice1 (
  AUTO       AUTOINC,
  INV_NO     CHAR(11),
  PRO_NO     CHAR(15),
  PRO_NAME   CHAR(50),
  ATTRIB     CHAR(40),
  ATTRIB2    CHAR(40),
  PRO_QTY    FLOAT,
  PRO_UNIT   CHAR(10),
  UNIT_PRICE FLOAT,
  EARN       FLOAT,
  WARN_DATE  CHAR(10),
  DISCOUNT   FLOAT,
  V_STATUS   CHAR(1),
  PRICE      FLOAT,
  S_PRICE    FLOAT,
  FG_BILL    SMALLINT,
  P_BILL     CHAR(11),
  TAX_RATE   FLOAT,
  TAX        FLOAT,
  TOTAL      FLOAT,
  CUT_STOCK  CHAR(1),
  STK_POST   FLOAT
);

-- Purchases into stock: document headers.
CREATE TABLE order0 (
  INV_NO     CHAR(11),
  OF_NO      CHAR(2),
  RET_NO     CHAR(11),
  REF_BILL   CHAR(11),
  P_BILL     CHAR(11),
  INV_TYPE   CHAR(1),
  INV_DATE   CHAR(10),
  WARN_DATE  CHAR(10),
  RET_DATE   CHAR(10),
  CUST_NO    CHAR(5),
  CUST_NAME  CHAR(100),
  CUST_CARD  CHAR(13),
  CUST_BIRTH CHAR(10),
  SALE_NO    CHAR(13),
  SALE_NAME  CHAR(50),
  REF_ORDER  CHAR(20),
  TAX_RATE   FLOAT,
  TOTAL      FLOAT,
  DISCOUNT   FLOAT,
  TAX        FLOAT,
  SUM_TOTAL  FLOAT,
  DUE_DATE   CHAR(10),
  GET_BILL   CHAR(10),
  FG_BILL    SMALLINT,
  GET_MONEY  CHAR(10),
  FG_MONEY   SMALLINT,
  MONEY_OK   CHAR(10),
  FG_OK      SMALLINT,
  CUST_CRE   CHAR(6),
  CUST_DISC  FLOAT,
  EARN       FLOAT,
  FP         CHAR(1),
  FG_END     CHAR(1),
  FG_BYE     CHAR(1),
  INV_TIME   CHAR(11)
);

-- Purchases into stock: document lines, ordered by AUTO.
CREATE TABLE order1 (
  AUTO       AUTOINC,
  INV_NO     CHAR(11),
  PRO_NO     CHAR(15),
  PRO_NAME   CHAR(50),
  ATTRIB     CHAR(40),
  ATTRIB2    CHAR(40),
  PRO_QTY    FLOAT,
  PRO_UNIT   CHAR(10),
  UNIT_PRICE FLOAT,
  EARN       FLOAT,
  WARN_DATE  CHAR(10),
  DISCOUNT   FLOAT,
  V_STATUS   CHAR(1),
  PRICE      FLOAT,
  S_PRICE    FLOAT,
  FG_BILL    SMALLINT,
  P_BILL     CHAR(11),
  TAX_RATE   FLOAT,
  TAX        FLOAT,
  TOTAL      FLOAT,
  CUT_STOCK  CHAR(1),
  STK_POST   FLOAT
);

-- Purchase orders: document headers.
CREATE TABLE tmpord (
  INV_NO     CHAR(11),
  OF_NO      CHAR(2),
  RET_NO     CHAR(11),
  REF_BILL   CHAR(11),
  P_BILL     CHAR(11),
  INV_TYPE   CHAR(1),
  INV_DATE   CHAR(10),
  WARN_DATE  CHAR(10),
  RET_DATE   CHAR(10),
  CUST_NO    CHAR(5),
  CUST_NAME  CHAR(100),
  CUST_CARD  CHAR(13),
  CUST_BIRTH CHAR(10),
  SALE_NO    CHAR(13),
  SALE_NAME  CHAR(50),
  REF_ORDER  CHAR(20),
  TAX_RATE   FLOAT,
  TOTAL      FLOAT,
  DISCOUNT   FLOAT,
  TAX        FLOAT,
  SUM_TOTAL  FLOAT,
  DUE_DATE   CHAR(10),
  GET_BILL   CHAR(10),
  FG_BILL    SMALLINT,
  GET_MONEY  CHAR(10),
  FG_MONEY   SMALLINT,
  MONEY_OK   CHAR(10),
  FG_OK      SMALLINT,
  CUST_CRE   CHAR(6),
  CUST_DISC  FLOAT,
  EARN       FLOAT,
  FP         CHAR(1),
  FG_END     CHAR(1),
  FG_BYE     CHAR(1),
  INV_TIME   CHAR(11)
);

-- Purchase orders: document lines, ordered by AUTO.
CREATE TABLE tmpord1 (
  AUTO       AUTOINC,
  INV_NO     CHAR(11),
  PRO_NO     CHAR(15),
  PRO_NAME   CHAR(50),
  ATTRIB     CHAR(40),
  ATTRIB2    CHAR(40),
  PRO_QTY    FLOAT,
  PRO_UNIT   CHAR(10),
  UNIT_PRICE FLOAT,
  EARN       FLOAT,
  WARN_DATE  CHAR(10),
  DISCOUNT   FLOAT,
  V_STATUS   CHAR(1),
  PRICE      FLOAT,
  S_PRICE    FLOAT,
  FG_BILL    SMALLINT,
  P_BILL     CHAR(11),
  TAX_RATE   FLOAT,
  TAX        FLOAT,
  TOTAL      FLOAT,
  CUT_STOCK  CHAR(1),
  STK_POST   FLOAT
);

-- Quotations: document headers.
CREATE TABLE quotation (
  INV_NO     CHAR(11),
  OF_NO      CHAR(2),
  RET_NO     CHAR(11),
  REF_BILL   CHAR(11),
  P_BILL     CHAR(11),
  INV_TYPE   CHAR(1),
  INV_DATE   CHAR(10),
  WARN_DATE  CHAR(10),
  RET_DATE   CHAR(10),
  CUST_NO    CHAR(5),
  CUST_NAME  CHAR(100),
  CUST_CARD  CHAR(13),
  CUST_BIRTH CHAR(10),
  SALE_NO    CHAR(13),
  SALE_NAME  CHAR(50),
  REF_ORDER  CHAR(20),
  TAX_RATE   FLOAT,
  TOTAL      FLOAT,
  DISCOUNT   FLOAT,
  TAX        FLOAT,
  SUM_TOTAL  FLOAT,
  DUE_DATE   CHAR(10),
  GET_BILL   CHAR(10),
  FG_BILL    SMALLINT,
  GET_MONEY  CHAR(10),
  FG_MONEY   SMALLINT,
  MONEY_OK   CHAR(10),
  FG_OK      SMALLINT,
  CUST_CRE   CHAR(6),
  CUST_DISC  FLOAT,
  EARN       FLOAT,
  FP         CHAR(1),
  FG_END     CHAR(1),
  FG_BYE     CHAR(1),
  INV_TIME   CHAR(11)
);

-- Quotations: document lines, ordered by AUTO.
CREATE TABLE quotation1 (
  AUTO       AUTOINC,
  INV_NO     CHAR(11),
  PRO_NO     CHAR(15),
  PRO_NAME   CHAR(50),
  ATTRIB     CHAR(40),
  ATTRIB2    CHAR(40),
  PRO_QTY    FLOAT,
  PRO_UNIT   CHAR(10),
  UNIT_PRICE FLOAT,
  EARN       FLOAT,
  WARN_DATE  CHAR(10),
  DISCOUNT   FLOAT,
  V_STATUS   CHAR(1),
  PRICE      FLOAT,
  S_PRICE    FLOAT,
  FG_BILL    SMALLINT,
  P_BILL     CHAR(11),
  TAX_RATE   FLOAT,
  TAX        FLOAT,
  TOTAL      FLOAT,
  CUT_STOCK  CHAR(1),
  STK_POST   FLOAT
);

-- Delivery place of a sales document, at most one row per INV_NO.
CREATE TABLE send (
  INV_NO      CHAR(11),
  SEND_NAME   CHAR(100),
  SEND_ADD1   CHAR(80),
  SEND_ADD2   CHAR(80),
  SEND_ADD4   CHAR(80),
  SEND_ADD5   CHAR(1),
  SEND_ZIP    CHAR(5),
  SEND_TEL    CHAR(25),
  SEND_MOBILE CHAR(10),
  SEND_FAX    CHAR(25),
  SEND_MAP    MEMO,
  SEND_EMAIL  CHAR(100),
  SEND_PER_NO CHAR(13),
  SEND_DATE   DATETIME,
  SEND_BY     CHAR(1),
  FG_SEND     CHAR(1),
  SEND_PRICE  FLOAT,
  SEND_REM    MEMO,
  SEND_REF    CHAR(20),
  RECV_NAME   CHAR(50)
);

-- Billing notes.
CREATE TABLE pbill (
  AUTO       AUTOINC,
  P_BILL     CHAR(11),
  P_DATE     CHAR(10),
  P_COUNT    SMALLINT,
  P_SUMTOTAL FLOAT,
  CUST_NO    CHAR(5),
  CUST_NAME  CHAR(80),
  DUE_DATE   CHAR(10),
  F_MONEY    SMALLINT,
  M_PRICE    FLOAT,
  M_DATE     CHAR(10),
  F_CHEQUE   SMALLINT,
  C_PRICE    FLOAT,
  C_DATE     CHAR(10),
  BANK       CHAR(40),
  BRANCH     CHAR(40),
  CHE_NO     CHAR(7),
  CHE_OK     SMALLINT
);

CREATE UNIQUE INDEX prismsys_of_no ON prismsys (OF_NO);
CREATE UNIQUE INDEX customer_cust_no ON customer (CUST_NO);
CREATE UNIQUE INDEX supply_cust_no ON supply (CUST_NO);
CREATE UNIQUE INDEX sale_sale_no ON sale (SALE_NO);
CREATE UNIQUE INDEX product_pro_no ON product (PRO_NO);
-- Login finds a user ignoring case, so names are unique ignoring case.
CREATE UNIQUE INDEX market_usrname ON market (USRNAME NOCASE);
CREATE UNIQUE INDEX scale_auto ON scale (AUTO);
CREATE UNIQUE INDEX declare_product_de_no ON declare_product (DE_NO);
CREATE UNIQUE INDEX invoice_inv_no ON invoice (INV_NO);
-- The sales screen counts a customer's sales at every document it shows.
CREATE INDEX invoice_cust_no ON invoice (CUST_NO);
CREATE UNIQUE INDEX invoice1_auto ON invoice1 (AUTO);
CREATE INDEX invoice1_inv_no ON invoice1 (INV_NO);
CREATE INDEX invoice1_pro_no ON invoice1 (PRO_NO);
-- Stock on hand sums a product's posted quantities at every line saved: these keys hold
-- all that sum reads, so it is answered from the index without reading the lines.
CREATE INDEX invoice1_pro_stock ON invoice1 (PRO_NO, STK_POST, PRO_QTY);
CREATE UNIQUE INDEX order0_inv_no ON order0 (INV_NO);
CREATE UNIQUE INDEX order1_auto ON order1 (AUTO);
CREATE INDEX order1_inv_no ON order1 (INV_NO);
CREATE INDEX order1_pro_no ON order1 (PRO_NO);
CREATE INDEX order1_pro_stock ON order1 (PRO_NO, STK_POST, PRO_QTY);
CREATE UNIQUE INDEX tmpord_inv_no ON tmpord (INV_NO);
CREATE UNIQUE INDEX tmpord1_auto ON tmpord1 (AUTO);
CREATE INDEX tmpord1_inv_no ON tmpord1 (INV_NO);
CREATE INDEX tmpord1_pro_no ON tmpord1 (PRO_NO);
CREATE UNIQUE INDEX quotation_inv_no ON quotation (INV_NO);
CREATE UNIQUE INDEX quotation1_auto ON quotation1 (AUTO);
CREATE INDEX quotation1_inv_no ON quotation1 (INV_NO);
CREATE INDEX quotation1_pro_no ON quotation1 (PRO_NO);
CREATE UNIQUE INDEX send_inv_no ON send (INV_NO);
CREATE UNIQUE INDEX pbill_auto ON pbill (AUTO);
CREATE INDEX pbill_p_bill ON pbill (P_BILL);
