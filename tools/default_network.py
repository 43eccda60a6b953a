"""Writes the default network: the ResNet-18 trunk, whose pooled features are an image embedding."""

import argparse
import hashlib
import http.client
import json
import shutil
import sys
import urllib.request
from pathlib import Path

import numpy as np

from cache import cached
from netdef import IDEEP, NetDef, add_op, write_networks

WEIGHTS_URL = (
    "https://huggingface.co/timm/resnet18.a1_in1k/resolve/"
    "491b427b45c94c7fb0e78b5474cc919aff584bbf/model.safetensors"
)
WEIGHTS_SHA256 = "80c49dee3da4822c009c5a7fe591e9223c5a2cfcf95a4067ca4dfb5a7b89c612"
BATCH_NORM_EPSILON = 1e-5

# ConvFusion's fusion_type
RELU = 1
SUM_AND_RELU = 3


def give_up(reason):
    sys.exit(
        f"The default network's weights cannot be had: {reason}\n"
        "Try again, or supply your own networks as two binary Caffe2 NetDef files:\n"
        '  CMAKE_ARGS="-DZORBANT_INIT_NET=<file> -DZORBANT_PREDICT_NET=<file>" pip install .'
    )


def download_weights(scratch):
    print(f"Downloading {WEIGHTS_URL} (47 MB)", file=sys.stderr, flush=True)
    path = scratch / "weights"
    try:
        with urllib.request.urlopen(WEIGHTS_URL, timeout=180) as response, path.open("wb") as file:
            shutil.copyfileobj(response, file)
    except (OSError, http.client.HTTPException) as error:
        give_up(error)
    if hashlib.sha256(path.read_bytes()).hexdigest() != WEIGHTS_SHA256:
        give_up("the download is damaged (its SHA-256 differs)")
    return path


def weights_file():
    return cached(f"resnet18-{WEIGHTS_SHA256[:12]}.safetensors", download_weights)


def read_weights(path):
    """Returns the float32 tensors of a safetensors file by name."""
    data = path.read_bytes()
    header_end = 8 + int.from_bytes(data[:8], "little")
    body = memoryview(data)[header_end:]
    return {
        name: np.frombuffer(body[slice(*entry["data_offsets"])], "<f4").reshape(entry["shape"])
        for name, entry in json.loads(data[8:header_end]).items()
        if entry.get("dtype") == "F32"
    }


def fold_batch_norm(weights, conv, norm):
    """Returns the filter and bias of one convolution that does the work of both layers."""
    gain, offset, mean, variance = (
        weights[f"{norm}.{name}"].astype(np.float64)
        for name in ("weight", "bias", "running_mean", "running_var")
    )
    scale = gain / np.sqrt(variance + BATCH_NORM_EPSILON)
    return weights[f"{conv}.weight"] * scale.reshape(-1, 1, 1, 1), offset - mean * scale


def resnet18(weights):
    """Returns the init net and the predict net. All the work is put on oneDNN."""
    init = NetDef(name="resnet18_init")
    net = NetDef(name="resnet18", external_input=["1"], external_output=["324"])

    def parameter(name, values):
        # One scratch blob for all of them, so that no second copy of the parameters stays behind.
        add_op(init, "GivenTensorFill", [], ["scratch"], shape=values.shape, values=values)
        add_op(init, "CopyCPUToIDEEP", ["scratch"], [name], IDEEP)
        net.external_input.append(name)
        return name

    def convolve(x, conv, norm, stride=1, relu=True, add_to=None):
        kernel, bias = fold_batch_norm(weights, conv, norm)
        inputs = [x, parameter(f"{conv}.weight", kernel), parameter(f"{conv}.bias", bias)]
        size = kernel.shape[-1]
        window = {"kernel": size, "pad": size // 2, "stride": stride}
        if add_to:
            inputs.append(add_to)
            add_op(net, "ConvFusion", inputs, [add_to], IDEEP, fusion_type=SUM_AND_RELU, **window)
        elif relu:
            add_op(net, "ConvFusion", inputs, [conv], IDEEP, fusion_type=RELU, **window)
        else:
            add_op(net, "Conv", inputs, [conv], IDEEP, **window)
        return add_to or conv

    def block(x, name, stride):
        y = convolve(x, f"{name}.conv1", f"{name}.bn1", stride)
        if stride != 1:
            x = convolve(x, f"{name}.downsample.0", f"{name}.downsample.1", stride, relu=False)
        return convolve(y, f"{name}.conv2", f"{name}.bn2", add_to=x)

    add_op(net, "CopyCPUToIDEEP", ["1"], ["image"], IDEEP)
    x = convolve("image", "conv1", "bn1", stride=2)
    add_op(net, "MaxPool", [x], ["maxpool"], IDEEP, kernel=3, pad=1, stride=2)
    x = "maxpool"
    for layer, stride in enumerate((1, 2, 2, 2), start=1):
        x = block(x, f"layer{layer}.0", stride)
        x = block(x, f"layer{layer}.1", 1)

    # Pool before copying out: CopyIDEEPToCPU silently mixes up the values of any larger plane.
    add_op(net, "AveragePool", [x], ["average"], IDEEP, global_pooling=1)
    add_op(net, "CopyIDEEPToCPU", ["average"], ["features"], IDEEP)
    add_op(net, "Flatten", ["features"], ["embedding"])

    # oneDNN's operators swallow NaN, so carry it past them: x - x is 0 only if x is finite.
    add_op(net, "SumElements", ["1"], ["sum"])
    add_op(net, "Sub", ["sum", "sum"], ["zero_or_nan"])
    add_op(net, "Add", ["embedding", "zero_or_nan"], ["324"])

    add_op(init, "Free", ["scratch"], ["scratch"])
    add_op(init, "ConstantFill", [], ["1"], shape=(1, 3, 112, 112))
    return init, net


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("folder", type=Path, help="where init_net.pb and predict_net.pb go")
    write_networks(parser.parse_args().folder, *resnet18(read_weights(weights_file())))


if __name__ == "__main__":
    main()
