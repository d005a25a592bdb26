using System.Collections.Generic;
using ZentroEngine;
using Object = ZentroEngine.Object;

namespace ZentroTests
{
    // A list that records the cells it is asked to fill, page by page.
    public class CountingGridList : GridListPage
    {
        public List<int> cellsOfPage = new List<int>();

        public override void FillCell(ChildAttacher page, int pageIndex, int cellIndex)
        {
            while (cellsOfPage.Count <= pageIndex)
                cellsOfPage.Add(0);
            ++cellsOfPage[pageIndex];
            var cell = new GameObject("Cell");
            page.Attach(cell);
        }
    }

    public static class GridListTests
    {
        static GameObject PagePrefab()
        {
            var prefab = new GameObject("PagePrefab");
            var attacher = prefab.AddComponent<ChildAttacher>();
            attacher.page = prefab.AddComponent<QUIPage>();
            attacher.grid = prefab.AddComponent<QUIGridLayout>();
            prefab.transform.position = new Vector3(500, 0, 0);
            return prefab;
        }

        [Test]
        public static void BuildMakesWholePagesAndOneForTheRest()
        {
            GameObject prefab = PagePrefab();
            var cases = new[] {
                new { count = 12, pages = "5,5,2" },
                new { count = 3, pages = "3" },
                new { count = 10, pages = "5,5" },
                new { count = 0, pages = "" },
            };
            foreach (var c in cases)
            {
                var frame = new GameObject("Frame").AddComponent<QUIPageFrame>();
                var list = frame.gameObject.AddComponent<CountingGridList>();
                list.pageFrame = frame;
                list.pagePrefab = prefab;
                list.Build(c.count);
                var cells = new List<string>();
                foreach (QUIPage page in frame.pages)
                    cells.Add(page.transform.childCount.ToString());
                Assert.AreEqual(c.pages, string.Join(",", cells.ToArray()), "count " + c.count + ": cells under each page");
                Assert.AreEqual(c.pages, string.Join(",", list.cellsOfPage.ConvertAll(n => n.ToString()).ToArray()), "count " + c.count);
                if (frame.pages.Count > 0)
                    Assert.AreEqual(Vector3.zero, frame.pages[0].transform.localPosition, "count " + c.count + ": the first page");
                list.Clear();
                Assert.AreEqual(0, frame.PageCount);
                Object.DestroyImmediate(frame.gameObject);
            }
            Object.DestroyImmediate(prefab);
        }

        [Test]
        public static void PageDotsFollowTheFramesPages()
        {
            var frame = new GameObject("Frame").AddComponent<QUIPageFrame>();
            var dotPrefab = new GameObject("Dot");
            dotPrefab.AddComponent<QUIToggleButton>().size = new Vector2(20, 20);
            var dots = new GameObject("Dots").AddComponent<PageDots>();
            dots.frame = frame;
            dots.dotPrefab = dotPrefab;
            dots.gameObject.SendMessage("Start");
            Assert.AreEqual(20f, dots.dotWidth);
            var pages = new List<GameObject>();
            var cases = new[] {
                new { pages = 4, current = 1, mode = 1, xs = "-45,-15,15,45", pressed = "0100" },
                new { pages = 3, current = 2, mode = 1, xs = "-30,0,30", pressed = "001" },
                new { pages = 2, current = 0, mode = 0, xs = "10,40", pressed = "10" },
                new { pages = 3, current = 0, mode = 2, xs = "-70,-40,-10", pressed = "100" },
            };
            foreach (var c in cases)
            {
                dots.layoutMode = c.mode;
                frame.CurrentIndex = c.current;
                while (pages.Count > c.pages)
                {
                    frame.RemovePageAt(pages.Count - 1, true);
                    pages.RemoveAt(pages.Count - 1);
                }
                while (pages.Count < c.pages)
                {
                    var page = new GameObject("Page").AddComponent<QUIPage>();
                    pages.Add(page.gameObject);
                    frame.AddPage(page);
                }
                dots.OnPagesChanged(frame);
                Assert.AreEqual(c.pages, dots.visibleCount);
                string xs = "", pressed = "";
                for (int i = 0; i < c.pages; ++i)
                {
                    xs += (i == 0 ? "" : ",") + Mathf.RoundToInt(dots.dots[i].transform.localPosition.x);
                    pressed += dots.dots[i].pressed ? "1" : "0";
                    Assert.IsTrue(dots.dots[i].gameObject.active);
                }
                Assert.AreEqual(c.xs, xs, c.pages + " pages, mode " + c.mode);
                Assert.AreEqual(c.pressed, pressed, c.pages + " pages, current " + c.current);
                for (int i = c.pages; i < dots.dots.Count; ++i)
                    Assert.IsFalse(dots.dots[i].gameObject.active, "dot " + i + " hidden");
            }
            Object.DestroyImmediate(dots.gameObject);
            Object.DestroyImmediate(frame.gameObject);
            Object.DestroyImmediate(dotPrefab);
        }
    }
}
