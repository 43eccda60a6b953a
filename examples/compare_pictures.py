"""Prints how alike some pictures are, by the cosine of their embeddings: 1 is the same."""

import argparse
import sys
from pathlib import Path

import numpy as np
import ZORBANT_CPU
from PIL import Image, ImageDraw, ImageOps

MEAN = (0.485, 0.456, 0.406)
DEVIATION = (0.229, 0.224, 0.225)


def embed(predictor, picture):
    rgb = np.asarray(ImageOps.fit(picture, (112, 112))) / 255
    image = ((rgb - MEAN) / DEVIATION).transpose(2, 0, 1)[np.newaxis]
    embedding = predictor.submit(image.astype(np.float32))[0]
    return embedding / np.linalg.norm(embedding)


def to_rgb(picture):
    """By itself, convert("RGB") would clip 16-bit grey and show what lies under transparency."""
    if picture.mode.startswith("I"):
        grey = np.asarray(picture)
        grey = np.where(grey == picture.info.get("transparency"), 255, grey >> 8)
        picture = Image.fromarray(grey.astype(np.uint8))
    white = Image.new("RGBA", picture.size, "white")
    return Image.alpha_composite(white, picture.convert("RGBA")).convert("RGB")


def read_picture(path):
    try:
        with Image.open(path) as picture:
            return to_rgb(ImageOps.exif_transpose(picture))
    except (OSError, ValueError, SyntaxError, Image.DecompressionBombError) as error:
        sys.exit(f"Cannot read the picture {path}: {error}")


def draw_disc(colour, box):
    picture = Image.new("RGB", (224, 224), "white")
    ImageDraw.Draw(picture).ellipse(box, colour)
    return picture


def draw_stripes(colour, width):
    picture = Image.new("RGB", (224, 224), "white")
    for left in range(0, 224, 2 * width):
        picture.paste(colour, (left, 0, left + width, 224))
    return picture


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("pictures", nargs="*", type=Path, help="without any, four are drawn")
    pictures = [(path.name, read_picture(path)) for path in parser.parse_args().pictures] or [
        ("red disc", draw_disc("red", (40, 40, 184, 184))),
        ("orange disc", draw_disc("orange", (30, 60, 160, 190))),
        ("blue stripes", draw_stripes("navy", 12)),
        ("green stripes", draw_stripes("green", 16)),
    ]

    predictor = ZORBANT_CPU.Predictor()
    embeddings = np.array([embed(predictor, picture) for _, picture in pictures])

    width = max(len(name) for name, _ in pictures)
    print("\n" + " " * (width + 4) + "".join(f"{i + 1:6}" for i in range(len(pictures))))
    for i, (name, _) in enumerate(pictures):
        cosines = "".join(f"{cosine:6.2f}" for cosine in embeddings @ embeddings[i])
        print(f"{i + 1:2}  {name:{width}}{cosines}")


if __name__ == "__main__":
    main()
